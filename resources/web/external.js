// window.external of the program's own pages, built in the main frame before the page's own
// scripts run. Every own page is a file: document; elsewhere this script does nothing. Every
// member answers with a promise: the channel answers asynchronously. The program checks each
// call against the page's address and answers a page that is not its own with the member's
// default.
(function () {
  'use strict';

  if (location.protocol !== 'file:')
    return;
  var Channel = window.QWebChannel;
  var engineExternal = window.external;
  var program = null;
  var fields = { Version: '', SupportInfo: '' };
  var ready;

  // What the page assigned to a field: kept here, never sent to the program.
  var assigned = {};

  function connect() {
    program = null;
    fields.Version = '';
    fields.SupportInfo = '';
    ready = new Promise(function (resolve, reject) {
      var transport = window.qt && window.qt.webChannelTransport;
      if (!transport || typeof Channel !== 'function') {
        reject(new Error('The program is not connected.'));
        return;
      }
      new Channel(transport, function (channel) {
        var bridge = channel.objects.external;
        if (!bridge || bridge.Own !== true) {
          // Not one of the program's pages: it shows as in any browser.
          if (window.external === external)
            window.external = engineExternal;
          reject(new Error('The program is not connected.'));
          return;
        }
        program = bridge;
        fields.Version = typeof bridge.Version === 'string' ? bridge.Version : '';
        fields.SupportInfo = typeof bridge.SupportInfo === 'string' ? bridge.SupportInfo : '';
        resolve();
      });
    });
    // A page that never waits for it sees no unhandled rejection.
    ready.catch(function () {});
  }

  // The conversions of the program's automation layer.
  function text(value) {
    return value === undefined || value === null ? '' : String(value);
  }

  function int32(value) {
    return value | 0;
  }

  function rectangle(element) {
    if (typeof Element === 'function' && element instanceof Element) {
      var box = element.getBoundingClientRect();
      return [box.left, box.top, box.width, box.height];
    }
    return [0, 0, 0, 0];
  }

  // The member name with its arguments converted by convert; withResult false: the promise
  // resolves to undefined.
  function member(name, convert, withResult) {
    return function () {
      var args;
      try {
        args = convert.apply(null, arguments);
      } catch (e) {
        return Promise.reject(e);
      }
      return ready.then(function () {
        return new Promise(function (resolve) {
          program[name].apply(program, args.concat([function (result) {
            resolve(withResult ? result : undefined);
          }]));
        });
      });
    };
  }

  function none() { return []; }
  function oneText(a) { return [text(a)]; }
  function oneInt(a) { return [int32(a)]; }
  function threeInts(a, b, c) { return [int32(a), int32(b), int32(c)]; }
  function elementAndText(element, name) { return rectangle(element).concat([text(name)]); }

  var external = {
    ShowHelp: member('ShowHelp', none, false),
    Print: member('Print', none, false),
    PageSetup: member('PageSetup', none, false),
    NewMap: member('NewMap', oneText, false),
    CheckSite: member('CheckSite', oneText, false),
    ViewSource: member('ViewSource', threeInts, false),
    RuleOptions: member('RuleOptions', oneText, true),
    PageOptions: member('PageOptions', oneText, true),
    GetRuleEnabled: member('GetRuleEnabled', oneText, true),
    GetRuleHelp: member('GetRuleHelp', oneText, true),
    SetAutoUpdate: member('SetAutoUpdate', oneInt, false),
    NewTask: member('NewTask', none, true),
    EditTask: member('EditTask', oneText, true),
    TaskOptions: member('TaskOptions', elementAndText, true)
  };
  Object.defineProperty(external, 'ready', {
    enumerable: true,
    get: function () { return ready; }
  });
  ['Version', 'SupportInfo'].forEach(function (name) {
    Object.defineProperty(external, name, {
      enumerable: true,
      get: function () { return fields[name]; },
      set: function (value) { assigned[name] = value; }
    });
  });

  connect();
  // A document the engine restores from its back-forward cache has lost its connection.
  window.addEventListener('pageshow', function (event) {
    if (event.persisted)
      connect();
  });
  window.external = external;
}());
