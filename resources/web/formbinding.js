// The binding of the program's form pages (the rule options dialog). It runs in the application's
// script world once the document is ready: the page's own content runs no script and never sees
// it or the channel. It finds the page's buttons, keeps their own action from happening and sends
// the form with the click: for every control whose id begins with "select-", "text-" or "check-"
// (the first element of an id counts), its id, its value (whether it is ticked, for a box) and
// whether the person changed it.
(function () {
  'use strict';

  var transport = window.qt && window.qt.webChannelTransport;
  if (!transport || typeof QWebChannel !== 'function')
    return;
  var prefixes = ['select-', 'text-', 'check-'];

  function isFieldId(id) {
    for (var i = 0; i < prefixes.length; ++i)
      if (id.lastIndexOf(prefixes[i], 0) === 0)
        return true;
    return false;
  }

  function selectChanged(select) {
    for (var i = 0; i < select.options.length; ++i)
      if (select.options[i].selected !== select.options[i].defaultSelected)
        return true;
    return false;
  }

  // [id, value, changed] of each control; an element that is no control only takes its id.
  function collect() {
    var seen = Object.create(null);
    var fields = [];
    var elements = document.querySelectorAll('[id]');
    for (var i = 0; i < elements.length; ++i) {
      var element = elements[i];
      var id = element.id;
      if (!isFieldId(id) || seen[id])
        continue;
      seen[id] = true;
      if (element instanceof HTMLInputElement && (element.type === 'checkbox' || element.type === 'radio'))
        fields.push([id, element.checked, element.checked !== element.defaultChecked]);
      else if (element instanceof HTMLSelectElement)
        fields.push([id, String(element.value), selectChanged(element)]);
      else if (element instanceof HTMLInputElement || element instanceof HTMLTextAreaElement)
        fields.push([id, String(element.value), element.value !== element.defaultValue]);
    }
    return JSON.stringify(fields);
  }

  new QWebChannel(transport, function (channel) {
    var form = channel.objects.form;
    if (!form)
      return;
    function bind(id, action) {
      var element = document.getElementById(id);
      if (!element)
        return;
      element.addEventListener('click', function (event) {
        event.preventDefault();
        action();
      });
    }
    bind('ButtonOK', function () { form.ok(collect()); });
    bind('ButtonCancel', function () { form.cancel(); });
    bind('LinkImport', function () { form.importFile(); });
    bind('LinkExport', function () { form.exportFile(collect()); });
    document.documentElement.setAttribute('data-bound', 'true');
  });
}());
