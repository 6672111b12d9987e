<?xml version="1.0" encoding="UTF-8"?>
<!-- The site outline: every page of the check in crawl-tree order, indented by its depth, with
     its status text, label, address, type and issue counts. A page counts as OK when it answered
     with a 2xx status, also when its check found issues (1002); as failed on an HTTP error or
     when it could not be fetched at all (900 to 904). Works on a whole site XML (sitemap root)
     and on one page tree (page root). Texts of the check reach the page only as text or
     attribute values; only http, https and file addresses become links. -->
<?wsxml-option value="saveXmlMimeType"?>
<?wsui-param name="mapDepth" label="Levels shown" minLabel="1" maxLabel="20" minValue="1" maxValue="20" defaultValue="6" type="Slider"?>
<?wsui-param name="mapShowIssues" label="Show issue counts" minValue="0" maxValue="1" defaultValue="1" type="Checkbox"?>
<?wsui-param name="mapShowOffsite" label="Show pages of other sites" minValue="0" maxValue="1" defaultValue="0" type="Checkbox"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">

<xsl:output method="html" encoding="UTF-8" indent="no" doctype-system="about:legacy-compat"/>

<xsl:param name="mapDepth" select="6"/>
<xsl:param name="mapShowIssues" select="1"/>
<xsl:param name="mapShowOffsite" select="0"/>

<xsl:include href="HttpStatus.inc"/>

<xsl:variable name="upper" select="'ABCDEFGHIJKLMNOPQRSTUVWXYZ'"/>
<xsl:variable name="lower" select="'abcdefghijklmnopqrstuvwxyz'"/>
<xsl:variable name="siteName">
  <xsl:choose>
    <xsl:when test="/sitemap"><xsl:value-of select="/sitemap/@name"/></xsl:when>
    <xsl:otherwise><xsl:value-of select="/page/@title"/></xsl:otherwise>
  </xsl:choose>
</xsl:variable>
<xsl:variable name="allPages" select="//page"/>
<xsl:variable name="shownPages"
    select="$allPages[count(ancestor::page) &lt; $mapDepth and ($mapShowOffsite = 1 or @offsite != 1)]"/>

<xsl:template match="/">
  <html>
    <head>
      <title><xsl:value-of select="$siteName"/></title>
      <style>
body { font-family: sans-serif; font-size: 14px; color: #222; margin: 16px; }
h1 { font-size: 20px; }
.summary, .hidden { color: #555; margin: 8px 0; }
.page { padding: 2px 0; white-space: nowrap; }
.status { display: inline-block; min-width: 3em; font-weight: bold; }
.status-ok { color: #2a7a2a; }
.status-redirect { color: #7a6a00; }
.status-error { color: #b00020; }
.status-other { color: #666; }
.label { margin-right: 0.5em; }
.address { color: #3355aa; margin-right: 0.5em; }
.type { color: #777; margin-right: 0.5em; }
.issues span { display: inline-block; min-width: 1.6em; text-align: center; border-radius: 3px; margin-right: 2px; font-size: 12px; background: #eee; }
.issues .p1 { background: #f3c0c0; }
.issues .p2 { background: #f6dcb0; }
.issues .p3 { background: #f4eeb0; }
.level-0 { margin-left: 0; } .level-1 { margin-left: 1.5em; } .level-2 { margin-left: 3em; }
.level-3 { margin-left: 4.5em; } .level-4 { margin-left: 6em; } .level-5 { margin-left: 7.5em; }
.level-6 { margin-left: 9em; } .level-7 { margin-left: 10.5em; } .level-8 { margin-left: 12em; }
.level-9 { margin-left: 13.5em; } .level-10 { margin-left: 15em; } .level-11 { margin-left: 16.5em; }
.level-12 { margin-left: 18em; } .level-13 { margin-left: 19.5em; } .level-14 { margin-left: 21em; }
.level-15 { margin-left: 22.5em; } .level-16 { margin-left: 24em; }
</style>
    </head>
    <body>
      <h1><xsl:value-of select="$siteName"/></h1>
      <p class="summary">
        <xsl:value-of select="count($allPages)"/>
        <xsl:text> pages: </xsl:text>
        <xsl:value-of select="count($allPages[(@status &gt;= 200 and @status &lt; 300) or @status = 1002])"/>
        <xsl:text> OK, </xsl:text>
        <xsl:value-of select="count($allPages[@status &gt;= 300 and @status &lt; 400])"/>
        <xsl:text> redirected, </xsl:text>
        <xsl:value-of select="count($allPages[(@status &gt;= 400 and @status &lt; 600) or (@status &gt;= 900 and @status &lt;= 904)])"/>
        <xsl:text> failed, </xsl:text>
        <xsl:value-of select="count($allPages[not((@status &gt;= 200 and @status &lt; 600) or (@status &gt;= 900 and @status &lt;= 904) or @status = 1002)])"/>
        <xsl:text> other.</xsl:text>
      </p>
      <div class="outline">
        <xsl:for-each select="$shownPages">
          <xsl:call-template name="page-line"/>
        </xsl:for-each>
      </div>
      <p class="hidden">
        <xsl:value-of select="count($allPages) - count($shownPages)"/>
        <xsl:text> pages not shown.</xsl:text>
      </p>
    </body>
  </html>
</xsl:template>

<xsl:template name="page-line">
  <!-- Expressions, not variables with content: a tree fragment a page would cost nodes. -->
  <xsl:variable name="depth" select="count(ancestor::page)"/>
  <xsl:variable name="level" select="$depth - ($depth &gt; 16) * ($depth - 16)"/>
  <xsl:variable name="ok" select="(@status &gt;= 200 and @status &lt; 300) or @status = 1002"/>
  <xsl:variable name="redirect" select="@status &gt;= 300 and @status &lt; 400"/>
  <xsl:variable name="error" select="(@status &gt;= 400 and @status &lt; 600) or (@status &gt;= 900 and @status &lt;= 904)"/>
  <xsl:variable name="statusClass"
      select="concat(substring('status-ok', 1, 9 * $ok), substring('status-redirect', 1, 15 * $redirect),
                     substring('status-error', 1, 12 * $error),
                     substring('status-other', 1, 12 * not($ok or $redirect or $error)))"/>
  <div class="page level-{$level}">
    <span class="status {$statusClass}"><xsl:call-template name="status-text"><xsl:with-param name="status" select="@status"/></xsl:call-template></span>
    <xsl:text> </xsl:text>
    <span class="label"><xsl:value-of select="@title"/></span>
    <xsl:variable name="scheme" select="translate(substring(@uri, 1, 8), $upper, $lower)"/>
    <xsl:choose>
      <xsl:when test="starts-with($scheme, 'http://') or starts-with($scheme, 'https://') or starts-with($scheme, 'file:')">
        <a class="address" href="{@uri}"><xsl:value-of select="@uri"/></a>
      </xsl:when>
      <xsl:otherwise>
        <span class="address"><xsl:value-of select="@uri"/></span>
      </xsl:otherwise>
    </xsl:choose>
    <xsl:if test="@type">
      <span class="type"><xsl:value-of select="@type"/></span>
    </xsl:if>
    <xsl:if test="$mapShowIssues = 1 and issue">
      <span class="issues">
        <xsl:call-template name="priority-count"><xsl:with-param name="priority" select="1"/></xsl:call-template>
        <xsl:call-template name="priority-count"><xsl:with-param name="priority" select="2"/></xsl:call-template>
        <xsl:call-template name="priority-count"><xsl:with-param name="priority" select="3"/></xsl:call-template>
        <xsl:call-template name="priority-count"><xsl:with-param name="priority" select="4"/></xsl:call-template>
        <xsl:call-template name="priority-count"><xsl:with-param name="priority" select="5"/></xsl:call-template>
        <xsl:call-template name="priority-count"><xsl:with-param name="priority" select="6"/></xsl:call-template>
      </span>
    </xsl:if>
  </div>
</xsl:template>

<xsl:template name="priority-count">
  <xsl:param name="priority"/>
  <xsl:variable name="count" select="count(issue[@priority = $priority])"/>
  <xsl:if test="$count &gt; 0">
    <span class="p{$priority}" title="priority {$priority}"><xsl:value-of select="$count"/></span>
  </xsl:if>
</xsl:template>

</xsl:stylesheet>
