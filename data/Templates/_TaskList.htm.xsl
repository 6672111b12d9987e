<?xml version="1.0" encoding="UTF-8"?>
<!-- The task list page: every scheduled update (its name, the check it updates, the site it
     publishes to and its schedule), the rows of the open check marked, with a Properties link and
     a menu button per row and a New button. Every text of a task reaches the page as text or as an
     attribute value; a task's name reaches the script only through its row's data-task-name
     attribute, read by the one script at the end. Pictures come from the graphics folder only. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">

<xsl:output method="html" encoding="UTF-8" indent="no" doctype-system="about:legacy-compat"/>

<xsl:param name="graphicsDirUrl" select="''"/>
<xsl:param name="siteFile" select="''"/>
<xsl:param name="newEnabled" select="0"/>

<xsl:template match="/">
  <html>
  <head>
  <meta http-equiv="Content-Type" content="text/html; charset=UTF-8"/>
  <title>Scheduled Updates</title>
  <style type="text/css">
  body { font-family: sans-serif; font-size: 10pt; margin: 12px; background: #FFFFFF; color: #000000; }
  h1 { font-size: 14pt; margin: 0 0 10px 0; }
  table { border-collapse: collapse; width: 100%; }
  th { text-align: left; background: #E8ECF4; border-bottom: 1px solid #A0A8B8; padding: 4px 6px; }
  td { border-bottom: 1px solid #DDDDDD; padding: 4px 6px; vertical-align: top; }
  tr.current td { background: #FFF6D8; }
  tr.current td.name { font-weight: bold; }
  div.path { color: #555555; font-size: 9pt; word-break: break-all; }
  td.actions { white-space: nowrap; text-align: right; }
  button.menu { padding: 0 2px; vertical-align: middle; }
  p.none { color: #555555; }
  p.buttons { margin: 10px 0 0 0; }
  </style>
  </head>
  <body>
  <h1>Scheduled Updates</h1>
  <xsl:choose>
    <xsl:when test="tasks/task">
      <table>
      <thead><tr><th>Name</th><th>Check</th><th>Publish to</th><th>Schedule</th><th></th></tr></thead>
      <tbody>
      <xsl:for-each select="tasks/task">
        <tr data-task-name="{name}">
          <xsl:if test="site-path = $siteFile">
            <xsl:attribute name="class">current</xsl:attribute>
          </xsl:if>
          <td class="name"><xsl:value-of select="name"/></td>
          <td><xsl:value-of select="site-file"/><div class="path"><xsl:value-of select="site-path"/></div></td>
          <td><xsl:value-of select="url"/></td>
          <td><xsl:value-of select="trigger"/></td>
          <td class="actions"><a href="#" class="properties">Properties</a><xsl:text> </xsl:text><button
            type="button" class="menu" title="More"><img src="{$graphicsDirUrl}Report/dropbox.png" alt="More"
            width="16" height="16"/></button></td>
        </tr>
      </xsl:for-each>
      </tbody>
      </table>
    </xsl:when>
    <xsl:otherwise>
      <p class="none">No updates are scheduled.</p>
    </xsl:otherwise>
  </xsl:choose>
  <p class="buttons"><button type="button" id="new-task">
    <xsl:if test="number($newEnabled) = 0">
      <xsl:attribute name="disabled">disabled</xsl:attribute>
    </xsl:if>New...</button></p>
  <script type="text/javascript">
(function () {
  'use strict';
  var program = window.external;
  if (!program || typeof program !== 'object' || !program.ready)
    return;
  function call(act) {
    program.ready.then(act, function () {});
  }
  function taskName(element) {
    var row = element.closest('tr[data-task-name]');
    return row ? row.getAttribute('data-task-name') : null;
  }
  document.getElementById('new-task').addEventListener('click', function () {
    call(function () { program.NewTask(); });
  });
  document.querySelectorAll('a.properties').forEach(function (link) {
    link.addEventListener('click', function (event) {
      event.preventDefault();
      var name = taskName(link);
      if (name !== null)
        call(function () { program.EditTask(name); });
    });
  });
  document.querySelectorAll('button.menu').forEach(function (button) {
    button.addEventListener('click', function () {
      var name = taskName(button);
      if (name !== null)
        call(function () { program.TaskOptions(button, name); });
    });
  });
})();
  </script>
  </body>
  </html>
</xsl:template>

</xsl:stylesheet>
