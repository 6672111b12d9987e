// The issue dashboard's script. In the program's own view the page has the program's script
// interface (window.external with its methods); every call of it may answer with a promise.
// An ordinary browser (or an export) has no such interface, and the pages then work as plain
// pages: a line and column link opens the source view written beside the report (or stays
// text when there is none), an issue map's tower goes to the report page of its page's issues,
// and the options links stay hidden.
(function () {
  'use strict';

  // The program's interface, or null. A browser's own window.external has none of its methods.
  function program() {
    var external = window.external;
    if (external && typeof external === 'object' && typeof external.ViewSource === 'function')
      return external;
    return null;
  }

  // Calls the interface's member name with the arguments; a promise of its answer, or of
  // undefined when there is no such member.
  function call(name, args) {
    var target = program();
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

  // Where a tower of the issue map leads without the program: the issue map page lists the
  // targets of the pages with issues; other pages have their row in the page list.
  function towerTarget(pageId) {
    var targets = document.querySelectorAll('ul.towers a[data-page]');
    for (var i = 0; i < targets.length; ++i) {
      if (number(targets[i].getAttribute('data-page')) === pageId)
        return targets[i].getAttribute('href');
    }
    var list = document.querySelector('ul.towers[data-others]');
    return list ? list.getAttribute('data-others') + '#page-' + pageId : null;
  }

  // Shows the source of a page at a line and column (the issue map's areas call it too).
  window.viewSource = function (pageId, line, col) {
    if (program()) {
      call('ViewSource', [number(pageId), number(line), number(col)]);
    } else {
      var target = towerTarget(number(pageId));
      if (target)
        window.location.href = target;
    }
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

  // A link that only the program can follow becomes text.
  function makeText(selector) {
    var links = document.querySelectorAll(selector);
    for (var i = 0; i < links.length; ++i) {
      links[i].removeAttribute('href');
      links[i].className += ' inert';
    }
  }

  // A page's issues reached through "#page-N": the first of them is scrolled to and marked.
  function showTargetPage() {
    var match = /^#page-(\d+)$/.exec(window.location.hash);
    if (!match || document.getElementById('page-' + match[1]))
      return;
    var row = document.querySelector('li.issue[data-page="' + match[1] + '"]');
    if (row) {
      row.className += ' target';
      row.scrollIntoView(true);
    }
  }

  document.addEventListener('DOMContentLoaded', function () {
    if (!program()) {
      makeText('a.location[href="#"], a.viewsource[href="#"]');
      showTargetPage();
      window.addEventListener('hashchange', showTargetPage);
      return;
    }
    document.documentElement.className += ' program';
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
