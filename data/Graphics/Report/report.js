// The issue dashboard's script. In the program's own view the page has the program's script
// bridge (window.external); in an ordinary browser or an export it has none, and nothing here
// does anything then. Every call of the bridge may answer with a promise.
(function () {
  'use strict';

  function bridge() {
    var external = window.external;
    return external && typeof external === 'object' ? external : null;
  }

  // Calls the bridge's member name with the arguments; a promise of its answer, or of undefined
  // when there is no such member.
  function call(name, args) {
    var target = bridge();
    if (!target || typeof target[name] !== 'function')
      return Promise.resolve(undefined);
    try {
      return Promise.resolve(target[name].apply(target, args));
    } catch (e) {
      return Promise.resolve(undefined);
    }
  }

  function number(text) {
    var value = parseInt(text, 10);
    return isNaN(value) ? 0 : value;
  }

  // Shows the source of a page at a line and column (the issue map's areas call it too).
  window.viewSource = function (pageId, line, col) {
    call('ViewSource', [number(pageId), number(line), number(col)]);
    return false;
  };

  var stateTexts = ['On', 'Ignored in this check', 'Ignored always', 'Off by a site meta tag',
                    'Off by a page meta tag'];

  function showRuleState(ruleId) {
    call('GetRuleEnabled', [ruleId]).then(function (state) {
      if (state === undefined || state === null)
        return;
      var rows = document.querySelectorAll('tr.rule[data-rule]');
      for (var i = 0; i < rows.length; ++i) {
        if (rows[i].getAttribute('data-rule') !== ruleId)
          continue;
        var value = typeof state === 'boolean' ? (state ? 0 : 1) : number(state);
        rows[i].className = 'rule state' + value;
        var cell = rows[i].querySelector('td.state');
        if (cell && cell.firstChild && cell.firstChild.nodeType === 3)
          cell.firstChild.nodeValue = (stateTexts[value] || String(value)) + ' ';
      }
    });
  }

  function bind(selector, handler) {
    var links = document.querySelectorAll(selector);
    for (var i = 0; i < links.length; ++i) {
      links[i].addEventListener('click', function (event) {
        event.preventDefault();
        handler(event.currentTarget);
      });
    }
  }

  document.addEventListener('DOMContentLoaded', function () {
    bind('a.viewsource[data-page]', function (link) {
      window.viewSource(link.getAttribute('data-page'), 0, 0);
    });
    bind('a.location[data-page]', function (link) {
      window.viewSource(link.getAttribute('data-page'), link.getAttribute('data-line'),
                        link.getAttribute('data-col'));
    });
    bind('a.ruleoptions[data-rule]', function (link) {
      var ruleId = link.getAttribute('data-rule');
      call('RuleOptions', [ruleId]).then(function () { showRuleState(ruleId); });
    });
    bind('a.pageoptions[data-page]', function (link) {
      call('PageOptions', [number(link.getAttribute('data-page'))]);
    });
  });
}());
