<?xml version="1.0" encoding="UTF-8"?>
<!-- The annotated source view: the head of the page that shows one page's source with its
     issues. Input: the page's model ("doc" with the page properties and the mirrored page).
     The program writes the source, line by line, in place of the source-code element (or a list
     of the issues in place of an issue-list element), with the markers of the issues and the
     script that scrolls to the chosen one. Parameter: graphicsDirUrl, the address of the report
     pictures. Texts of the page reach the view only as text.

     The view also works in a browser without the program (a view written beside a report):
     the address's "#err-l<line>c<column>" scrolls to a marker, and what only the program can do
     (the rule options, the source of another page) is hidden or left as text. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">

<xsl:output method="html" encoding="UTF-8" indent="no" doctype-system="about:legacy-compat"/>

<xsl:param name="graphicsDirUrl" select="''"/>

<xsl:template match="/">
<html>
<head>
<title>Source of <xsl:value-of select="/doc/@wsx-fullurl"/></title>
<style type="text/css">
body { font-family: sans-serif; font-size: 10pt; margin: 8px; background: #FFFFFF; color: #000000; }
h1 { font-size: 12pt; margin: 0 0 6px 0; }
table.facts { border-collapse: collapse; margin-bottom: 8px; }
table.facts th { text-align: left; font-weight: normal; color: #555555; padding: 1px 12px 1px 0; }
table.facts td { padding: 1px 0; }
table.facts td.help { color: #555555; }
div.source { white-space: pre; font-family: monospace; font-size: 10pt; border-top: 1px solid #CCCCCC; padding-top: 4px; }
span.ok { color: #000099; }
span.err { color: #CC0000; background: #FFEEEE; font-weight: bold; }
div.err { white-space: normal; font-family: sans-serif; font-size: 9pt; font-weight: normal; color: #000000; margin: 2px 0 2px 0; padding: 3px; border: 1px solid #E0B0B0; background: #FFF8F0; }
div.col1 { white-space: normal; float: left; width: 24px; }
div.col2 { white-space: normal; margin-left: 28px; }
div.line { white-space: normal; color: #555555; }
span.line { font-weight: bold; }
div.menu-title { white-space: normal; }
a.menu-title { color: #000099; text-decoration: none; }
div.menu-title { display: none; }
html.program div.menu-title { display: block; }
a.inert { color: inherit; text-decoration: none; }
div.help { white-space: normal; font-family: sans-serif; font-size: 9pt; font-weight: normal; color: #000000; margin: 0 0 2px 0; padding: 3px; background: #F4F4FF; border: 1px solid #C8C8E8; }
</style>
<script type="text/javascript">
function programInterface() {
  var external = window.external;
  return external &amp;&amp; typeof external === 'object' &amp;&amp; typeof external.ViewSource === 'function' ? external : null;
}
function viewSource(page, line, column) {
  var program = programInterface();
  if (program)
    program.ViewSource(page, line, column);
  return false;
}
document.addEventListener('DOMContentLoaded', function () {
  if (programInterface()) {
    document.documentElement.className += ' program';
    return;
  }
  var links = document.querySelectorAll('a.viewsource');
  for (var i = 0; i &lt; links.length; ++i) {
    links[i].removeAttribute('href');
    links[i].className += ' inert';
  }
});
</script>
</head>
<body onload="selectLine()">
<h1>Source of <xsl:value-of select="/doc/@wsx-fullurl"/></h1>
<table class="facts">
<tr><th>Address</th><td><xsl:value-of select="/doc/@wsx-fullurl"/></td></tr>
<xsl:if test="/doc/html/head/title">
<tr><th>Title</th><td><xsl:value-of select="/doc/html/head/title"/></td></tr>
</xsl:if>
<tr><th>Type</th><td><xsl:value-of select="/doc/@wsx-mime-type"/></td></tr>
<tr><th>Status</th><td><xsl:value-of select="/doc/@wsx-http-status"/><xsl:text> </xsl:text><xsl:value-of select="/doc/@wsx-http-status-text"/></td></tr>
<tr><th>Character set</th><td><xsl:value-of select="/doc/@wsx-charset"/></td></tr>
<tr><th>Issues</th><td class="help"><img src="{$graphicsDirUrl}p1.png" alt="" width="12" height="12"/> Each issue is shown where it was found; the tags in red begin at an issue.</td></tr>
</table>
<div class="source"><source-code></source-code></div>
</body>
</html>
</xsl:template>

</xsl:stylesheet>
