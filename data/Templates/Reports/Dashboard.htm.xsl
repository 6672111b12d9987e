<?xml version="1.0" encoding="UTF-8"?>
<!-- The issue dashboard: one HTML page per report category of a check, from its site XML.
     Parameters: mapCategory selects the page ("" summary, a class name, ALL, INV, MAP, RULES);
     mapName and mapExtension make the links between the pages; mapActiveCategories lists the
     categories with a page of their own, comma-separated; mapExport leaves out everything that
     needs the program (source view, options buttons); mapSourceViews names the folder beside the
     pages that holds the annotated source view of every page with issues ("" when there is
     none), which the line and column links open in a browser. Texts of the check reach the page
     only as text or attribute values; help and detail texts go through the "safe" mode.

     The program reads the site XML once and hands this template small documents it prepares,
     so that a check of any size is written in one pass with little memory (mapPart):
     - "page": the page of mapCategory from the site XML's head (sitemap with stats, classes and
       rules) and wsx-report: the page count (pages), the pages by their most urgent issue
       (wsx-worst), the issues by class and priority (wsx-count, key "class priority") and one
       issue element per group of issues of one class and rule (wsx-groups: the attributes of the
       group's first issue, its number wsx-index and its page count wsx-pages). Where a list
       belongs, the page holds an instruction <?wsx-rows inv?>, <?wsx-rows map?> or
       <?wsx-rows group N?>, in whose place the program writes the rows.
     - "rows": the rows of each page of a sitemap holding pages side by side (each with its own
       attributes and issues), each after an instruction wsx-row naming it: "page" with the
       priority the page counts for in the summary, "inv" its row of the page list, "tower" its
       tower's target (pages with issues), "issue" each issue's row; then "end". Pages whose
       source views a detail links to are wsx-issue-page elements with their pageid.

     In the program's own view report.js hands the links to the program; in a browser they are
     ordinary links, the options links are hidden and the issue map's towers go to the report
     page of their page's most urgent issue. -->
<?wsxml-option value="saveXmlMimeType"?>
<xsl:stylesheet version="1.0"
    xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
    xmlns:str="http://exslt.org/strings"
    extension-element-prefixes="str">

<xsl:output method="html" encoding="UTF-8" indent="no" doctype-system="about:legacy-compat"/>

<xsl:param name="mapActiveCategories" select="''"/>
<xsl:param name="mapCategory" select="''"/>
<xsl:param name="mapName" select="'map'"/>
<xsl:param name="mapExport" select="false()"/>
<xsl:param name="mapExtension" select="'.htm'"/>
<xsl:param name="mapSourceViews" select="''"/>
<xsl:param name="mapPart" select="'page'"/>

<xsl:include href="HttpStatus.inc"/>

<xsl:key name="rules-by-id" match="rule" use="@ruleid"/>
<xsl:key name="issue-counts" match="wsx-count" use="@key"/>
<xsl:key name="pages-with-issues" match="page[issue] | wsx-issue-page" use="@pageid"/>

<xsl:variable name="encodedName" select="str:encode-uri($mapName, true())"/>
<!-- The address of the source views' folder, ending in "/"; "" without views. -->
<xsl:variable name="viewsHref" select="substring(concat(str:encode-uri($mapSourceViews, true()), '/'), 1, number($mapSourceViews != '' and not($mapExport)) div 0)"/>
<xsl:variable name="active" select="concat(',', $mapActiveCategories, ',')"/>
<xsl:variable name="upper" select="'ABCDEFGHIJKLMNOPQRSTUVWXYZ'"/>
<xsl:variable name="lower" select="'abcdefghijklmnopqrstuvwxyz'"/>

<xsl:template match="/">
  <xsl:choose>
    <xsl:when test="$mapPart = 'rows'">
      <xsl:apply-templates select="sitemap/page" mode="rows"/>
      <xsl:processing-instruction name="wsx-row">end</xsl:processing-instruction>
    </xsl:when>
    <xsl:otherwise><xsl:call-template name="page"/></xsl:otherwise>
  </xsl:choose>
</xsl:template>

<xsl:template name="page">
  <html>
    <head>
      <title><xsl:value-of select="sitemap/@name"/></title>
      <link rel="stylesheet" type="text/css" href="Report/report.css"/>
      <script src="Report/report.js"></script>
    </head>
    <body>
      <h1><xsl:value-of select="sitemap/@name"/></h1>
      <xsl:call-template name="navigation"/>
      <div class="report">
        <xsl:choose>
          <xsl:when test="$mapCategory = ''"><xsl:call-template name="summary"/></xsl:when>
          <xsl:when test="$mapCategory = 'ALL'"><xsl:call-template name="all-issues"/></xsl:when>
          <xsl:when test="$mapCategory = 'INV'"><xsl:call-template name="inventory"/></xsl:when>
          <xsl:when test="$mapCategory = 'MAP'">
            <h2>Issue map</h2>
            <xsl:comment>WENDLESCOPE MAP</xsl:comment>
            <ul class="towers" hidden="hidden">
              <xsl:attribute name="data-others"><xsl:call-template name="page-href"><xsl:with-param name="category" select="'INV'"/></xsl:call-template></xsl:attribute>
              <xsl:processing-instruction name="wsx-rows">map</xsl:processing-instruction>
            </ul>
          </xsl:when>
          <xsl:when test="$mapCategory = 'RULES'"><xsl:call-template name="rule-list"/></xsl:when>
          <xsl:when test="sitemap/classes/class[@name = $mapCategory]"><xsl:call-template name="class-issues"/></xsl:when>
          <xsl:otherwise><p class="missing">No such report.</p></xsl:otherwise>
        </xsl:choose>
      </div>
    </body>
  </html>
</xsl:template>

<!-- Links between the pages of the report. -->
<xsl:template name="page-href">
  <xsl:param name="category"/>
  <xsl:choose>
    <xsl:when test="$category = ''"><xsl:value-of select="concat($encodedName, $mapExtension)"/></xsl:when>
    <xsl:otherwise><xsl:value-of select="concat($encodedName, '.', str:encode-uri($category, true()), $mapExtension)"/></xsl:otherwise>
  </xsl:choose>
</xsl:template>

<xsl:template name="nav-entry">
  <xsl:param name="category"/>
  <xsl:param name="text"/>
  <xsl:param name="enabled" select="true()"/>
  <li>
    <xsl:if test="$category = $mapCategory"><xsl:attribute name="class">current</xsl:attribute></xsl:if>
    <xsl:choose>
      <xsl:when test="$enabled">
        <a><xsl:attribute name="href"><xsl:call-template name="page-href"><xsl:with-param name="category" select="$category"/></xsl:call-template></xsl:attribute><xsl:value-of select="$text"/></a>
      </xsl:when>
      <xsl:otherwise><span class="off"><xsl:value-of select="$text"/> (off)</span></xsl:otherwise>
    </xsl:choose>
  </li>
</xsl:template>

<xsl:template name="navigation">
  <ul class="navigation">
    <xsl:call-template name="nav-entry"><xsl:with-param name="category" select="''"/><xsl:with-param name="text" select="'Summary'"/></xsl:call-template>
    <xsl:for-each select="sitemap/classes/class">
      <xsl:call-template name="nav-entry">
        <xsl:with-param name="category" select="string(@name)"/>
        <xsl:with-param name="text" select="string(@name)"/>
        <xsl:with-param name="enabled" select="contains($active, concat(',', @name, ','))"/>
      </xsl:call-template>
    </xsl:for-each>
    <xsl:call-template name="nav-entry"><xsl:with-param name="category" select="'ALL'"/><xsl:with-param name="text" select="'All issues'"/></xsl:call-template>
    <xsl:call-template name="nav-entry"><xsl:with-param name="category" select="'INV'"/><xsl:with-param name="text" select="'Pages'"/></xsl:call-template>
    <xsl:call-template name="nav-entry"><xsl:with-param name="category" select="'MAP'"/><xsl:with-param name="text" select="'Issue map'"/></xsl:call-template>
    <xsl:call-template name="nav-entry"><xsl:with-param name="category" select="'RULES'"/><xsl:with-param name="text" select="'Rules'"/></xsl:call-template>
  </ul>
</xsl:template>

<!-- An address: a link only for http, https and file addresses, else text. -->
<xsl:template name="address">
  <xsl:param name="uri"/>
  <xsl:variable name="start" select="translate(substring($uri, 1, 8), $upper, $lower)"/>
  <xsl:choose>
    <xsl:when test="starts-with($start, 'http://') or starts-with($start, 'https://') or starts-with($start, 'file:')">
      <a href="{$uri}" rel="noreferrer"><xsl:value-of select="$uri"/></a>
    </xsl:when>
    <xsl:otherwise><span class="address"><xsl:value-of select="$uri"/></span></xsl:otherwise>
  </xsl:choose>
</xsl:template>

<!-- The link of a page's annotated source view: the view beside the report when the page has
     one, else "#" (the program shows the source). -->
<xsl:template name="view-href">
  <xsl:param name="pageid"/>
  <xsl:param name="fragment" select="''"/>
  <xsl:choose>
    <xsl:when test="$viewsHref != '' and key('pages-with-issues', $pageid)"><xsl:value-of select="concat($viewsHref, $pageid, '.view.htm', $fragment)"/></xsl:when>
    <xsl:otherwise>#</xsl:otherwise>
  </xsl:choose>
</xsl:template>

<!-- The rows of a page: its place in the summary, its row of the page list, its tower's target
     and its issues' rows. -->
<xsl:template match="page" mode="rows">
  <xsl:processing-instruction name="wsx-row">
    <xsl:text>page </xsl:text>
    <xsl:if test="issue[@priority = 1] and not(issue[@priority &lt; 1])">1</xsl:if>
    <xsl:if test="issue[@priority = 2] and not(issue[@priority &lt; 2])">2</xsl:if>
    <xsl:if test="issue[@priority = 3] and not(issue[@priority &lt; 3])">3</xsl:if>
    <xsl:if test="issue[@priority = 4] and not(issue[@priority &lt; 4])">4</xsl:if>
    <xsl:if test="issue[@priority = 5] and not(issue[@priority &lt; 5])">5</xsl:if>
  </xsl:processing-instruction>
  <xsl:processing-instruction name="wsx-row">inv</xsl:processing-instruction>
  <xsl:call-template name="inventory-row"/>
  <xsl:if test="issue">
    <xsl:processing-instruction name="wsx-row">tower</xsl:processing-instruction>
    <xsl:call-template name="tower-target"/>
  </xsl:if>
  <xsl:for-each select="issue">
    <xsl:processing-instruction name="wsx-row">issue</xsl:processing-instruction>
    <xsl:call-template name="issue-row"/>
  </xsl:for-each>
</xsl:template>

<!-- Where the tower of a page with issues leads without the program: the report page of the
     class of its most urgent issue, at the page's issues (report.js reads the list). Towers of
     pages without issues go to the page's row of the page list. -->
<xsl:template name="tower-target">
  <xsl:variable name="class" select="string(issue[not(../issue/@priority &lt; @priority)][1]/@class)"/>
  <li>
    <a data-page="{@pageid}">
      <xsl:attribute name="href">
        <xsl:call-template name="page-href">
          <xsl:with-param name="category">
            <xsl:choose>
              <xsl:when test="/sitemap/classes/class[@name = $class]"><xsl:value-of select="$class"/></xsl:when>
              <xsl:otherwise>ALL</xsl:otherwise>
            </xsl:choose>
          </xsl:with-param>
        </xsl:call-template>
        <xsl:value-of select="concat('#page-', @pageid)"/>
      </xsl:attribute>
      <xsl:value-of select="$class"/>
    </a>
  </li>
</xsl:template>

<xsl:template name="page-label">
  <xsl:choose>
    <xsl:when test="string(@title) != ''"><xsl:value-of select="@title"/></xsl:when>
    <xsl:otherwise><xsl:value-of select="@uri"/></xsl:otherwise>
  </xsl:choose>
</xsl:template>

<xsl:template name="priority-picture">
  <xsl:param name="priority"/>
  <img src="Report/p{$priority}.png" alt="priority {$priority}" class="priority"/>
</xsl:template>

<!-- Summary -->
<xsl:template name="summary">
  <xsl:variable name="report" select="sitemap/wsx-report"/>
  <h2>Summary</h2>
  <xsl:choose>
    <xsl:when test="not($report/@pages &gt; 0)"><p class="empty">This check has no pages.</p></xsl:when>
    <xsl:otherwise>
      <p class="pages">Pages checked: <span class="count"><xsl:value-of select="$report/@pages"/></span></p>
      <h3>Pages by their most urgent issue</h3>
      <table class="priorities">
        <tr><th>Priority</th><th>Pages</th></tr>
        <xsl:call-template name="worst-priority-row"><xsl:with-param name="report" select="$report"/><xsl:with-param name="priority" select="1"/></xsl:call-template>
        <xsl:call-template name="worst-priority-row"><xsl:with-param name="report" select="$report"/><xsl:with-param name="priority" select="2"/></xsl:call-template>
        <xsl:call-template name="worst-priority-row"><xsl:with-param name="report" select="$report"/><xsl:with-param name="priority" select="3"/></xsl:call-template>
        <xsl:call-template name="worst-priority-row"><xsl:with-param name="report" select="$report"/><xsl:with-param name="priority" select="4"/></xsl:call-template>
        <xsl:call-template name="worst-priority-row"><xsl:with-param name="report" select="$report"/><xsl:with-param name="priority" select="5"/></xsl:call-template>
      </table>
    </xsl:otherwise>
  </xsl:choose>
  <h3>Issues by class</h3>
  <table class="classes">
    <tr><th>Class</th><th>1</th><th>2</th><th>3</th><th>4</th><th>5</th><th>Information</th></tr>
    <xsl:for-each select="sitemap/classes/class">
      <xsl:variable name="name" select="string(@name)"/>
      <tr>
        <td><xsl:value-of select="$name"/></td>
        <td><xsl:value-of select="sum(key('issue-counts', concat($name, ' 1'))/@issues)"/></td>
        <td><xsl:value-of select="sum(key('issue-counts', concat($name, ' 2'))/@issues)"/></td>
        <td><xsl:value-of select="sum(key('issue-counts', concat($name, ' 3'))/@issues)"/></td>
        <td><xsl:value-of select="sum(key('issue-counts', concat($name, ' 4'))/@issues)"/></td>
        <td><xsl:value-of select="sum(key('issue-counts', concat($name, ' 5'))/@issues)"/></td>
        <td class="information"><xsl:value-of select="sum(key('issue-counts', concat($name, ' 6'))/@issues)"/></td>
      </tr>
    </xsl:for-each>
  </table>
  <xsl:for-each select="sitemap/stats/benchmarks/*[benchmark]">
    <h3 class="history"><xsl:value-of select="local-name()"/></h3>
    <table class="history">
      <tr><th>Checked</th><th>Pages</th><th>1</th><th>2</th><th>3</th><th>4</th><th>5</th></tr>
      <xsl:for-each select="benchmark">
        <tr>
          <td><xsl:value-of select="@label"/></td>
          <td><xsl:value-of select="@pages"/></td>
          <td><xsl:value-of select="issues[@maxpriority = 1]/@pages"/></td>
          <td><xsl:value-of select="issues[@maxpriority = 2]/@pages"/></td>
          <td><xsl:value-of select="issues[@maxpriority = 3]/@pages"/></td>
          <td><xsl:value-of select="issues[@maxpriority = 4]/@pages"/></td>
          <td><xsl:value-of select="issues[@maxpriority = 5]/@pages"/></td>
        </tr>
      </xsl:for-each>
    </table>
  </xsl:for-each>
</xsl:template>

<xsl:template name="worst-priority-row">
  <xsl:param name="report"/>
  <xsl:param name="priority"/>
  <tr>
    <td><xsl:call-template name="priority-picture"><xsl:with-param name="priority" select="$priority"/></xsl:call-template></td>
    <td><xsl:value-of select="sum($report/wsx-worst[@priority = $priority]/@pages)"/></td>
  </tr>
</xsl:template>

<!-- Issues, grouped by class and rule: a group is listed on the page of its first issue's class
     and on the page of all issues. -->
<xsl:template name="class-issues">
  <h2><xsl:value-of select="$mapCategory"/></h2>
  <xsl:call-template name="issue-groups">
    <xsl:with-param name="firsts" select="sitemap/wsx-report/wsx-groups/issue[@class = $mapCategory]"/>
  </xsl:call-template>
</xsl:template>

<xsl:template name="all-issues">
  <h2>All issues</h2>
  <xsl:call-template name="issue-groups">
    <xsl:with-param name="firsts" select="sitemap/wsx-report/wsx-groups/issue"/>
  </xsl:call-template>
</xsl:template>

<xsl:template name="issue-groups">
  <xsl:param name="firsts"/>
  <xsl:if test="not($firsts)"><p class="empty">No issues.</p></xsl:if>
  <xsl:for-each select="$firsts">
    <xsl:sort select="@priority" data-type="number"/>
    <xsl:sort select="@ruleid"/>
    <xsl:variable name="rule" select="key('rules-by-id', @ruleid)[1]"/>
    <div class="rule" data-rule="{@ruleid}">
      <h3>
        <xsl:call-template name="priority-picture"><xsl:with-param name="priority" select="@priority"/></xsl:call-template>
        <xsl:text> </xsl:text>
        <span class="desc"><xsl:value-of select="$rule/desc"/></span>
        <xsl:if test="not($rule)"><span class="desc"><xsl:value-of select="@ruleid"/></span></xsl:if>
      </h3>
      <p class="facts">
        <span class="ruleid"><xsl:value-of select="@ruleid"/></span>
        <xsl:if test="$rule/@certainty"> certainty <xsl:value-of select="$rule/@certainty"/>%</xsl:if>
        <xsl:text>, pages: </xsl:text>
        <xsl:value-of select="@wsx-pages"/>
        <xsl:if test="not($mapExport)">
          <xsl:text> </xsl:text><a href="#" class="ruleoptions" data-rule="{@ruleid}">Rule options</a>
        </xsl:if>
      </p>
      <ul class="issues"><xsl:processing-instruction name="wsx-rows">group <xsl:value-of select="@wsx-index"/></xsl:processing-instruction></ul>
    </div>
  </xsl:for-each>
</xsl:template>

<xsl:template name="issue-row">
  <xsl:variable name="page" select=".."/>
  <li class="issue" data-page="{$page/@pageid}">
    <span class="label"><xsl:for-each select="$page"><xsl:call-template name="page-label"/></xsl:for-each></span>
    <xsl:text> </xsl:text>
    <xsl:call-template name="address"><xsl:with-param name="uri" select="string($page/@uri)"/></xsl:call-template>
    <xsl:if test="not($mapExport)">
      <xsl:text> </xsl:text><a href="#" class="pageoptions" data-page="{$page/@pageid}">Page options</a>
    </xsl:if>
    <xsl:if test="@issueuri">
      <p class="link">Link: <xsl:call-template name="address"><xsl:with-param name="uri" select="string(@issueuri)"/></xsl:call-template></p>
    </xsl:if>
    <xsl:for-each select="detail">
      <p class="detail"><xsl:apply-templates mode="safe"/></p>
    </xsl:for-each>
    <xsl:if test="locations/location">
      <!-- The page's source view, "" without one: view-href once for all positions (each link
           is "#" without a view); "substring(text, 1, number(test) div 0)" is the text when the
           test holds, else "". -->
      <xsl:variable name="view" select="substring(concat($viewsHref, $page/@pageid, '.view.htm'), 1, number($viewsHref != '' and boolean(key('pages-with-issues', $page/@pageid))) div 0)"/>
      <p class="locations">
        <xsl:for-each select="locations/location">
          <xsl:if test="position() != 1">; </xsl:if>
          <xsl:choose>
            <xsl:when test="$mapExport">line <xsl:value-of select="@line"/>, column <xsl:value-of select="@col"/></xsl:when>
            <xsl:otherwise>
              <a class="location" data-page="{$page/@pageid}" data-line="{@line}" data-col="{@col}" href="{substring('#', 1, number($view = '') div 0)}{$view}{substring(concat('#err-l', @line, 'c', @col), 1, number($view != '') div 0)}">
                <xsl:text>line </xsl:text><xsl:value-of select="@line"/>, column <xsl:value-of select="@col"/>
              </a>
            </xsl:otherwise>
          </xsl:choose>
        </xsl:for-each>
        <xsl:if test="locations/@count &gt; count(locations/location)">
          <xsl:text> (</xsl:text><xsl:value-of select="locations/@count"/><xsl:text> in all)</xsl:text>
        </xsl:if>
      </p>
    </xsl:if>
    <xsl:if test="@referreruri">
      <p class="referrer">Linked from <xsl:call-template name="address"><xsl:with-param name="uri" select="string(@referreruri)"/></xsl:call-template></p>
    </xsl:if>
  </li>
</xsl:template>

<!-- Help and detail texts: text, and a few harmless elements without attributes. -->
<xsl:template match="text()" mode="safe"><xsl:value-of select="."/></xsl:template>
<xsl:template match="b | i | em | strong | code | br | p | ul | ol | li | pre" mode="safe">
  <xsl:element name="{local-name()}"><xsl:apply-templates mode="safe"/></xsl:element>
</xsl:template>
<xsl:template match="span[@class = 'accessible']" mode="safe">
  <span class="accessible"><xsl:apply-templates mode="safe"/></span>
</xsl:template>
<xsl:template match="a" mode="safe">
  <xsl:variable name="start" select="translate(substring(@href, 1, 8), $upper, $lower)"/>
  <xsl:variable name="call" select="substring-after(@onclick, 'viewSource(')"/>
  <xsl:variable name="pageid" select="normalize-space(substring-before($call, ','))"/>
  <xsl:choose>
    <xsl:when test="@class = 'viewsource' and $pageid != '' and string(number($pageid)) != 'NaN'">
      <xsl:choose>
        <xsl:when test="$mapExport"><xsl:apply-templates mode="safe"/></xsl:when>
        <xsl:otherwise>
          <a class="viewsource" data-page="{number($pageid)}">
            <xsl:attribute name="href">
              <xsl:call-template name="view-href"><xsl:with-param name="pageid" select="number($pageid)"/></xsl:call-template>
            </xsl:attribute>
            <xsl:apply-templates mode="safe"/>
          </a>
        </xsl:otherwise>
      </xsl:choose>
    </xsl:when>
    <xsl:when test="starts-with($start, 'http://') or starts-with($start, 'https://')">
      <a href="{@href}" rel="noreferrer"><xsl:apply-templates mode="safe"/></a>
    </xsl:when>
    <xsl:otherwise><xsl:apply-templates mode="safe"/></xsl:otherwise>
  </xsl:choose>
</xsl:template>
<xsl:template match="*" mode="safe"><xsl:apply-templates mode="safe"/></xsl:template>
<xsl:template match="comment() | processing-instruction()" mode="safe"/>

<!-- The page inventory -->
<xsl:template name="inventory">
  <h2>Pages</h2>
  <table class="inventory">
    <tr><th>Status</th><th>Page</th><th>Address</th><th>Type</th><th>1</th><th>2</th><th>3</th><th>4</th><th>5</th><th>Information</th></tr>
    <xsl:processing-instruction name="wsx-rows">inv</xsl:processing-instruction>
  </table>
</xsl:template>

<xsl:template name="inventory-row">
  <tr id="page-{@pageid}">
    <td>
      <xsl:variable name="icon"><xsl:call-template name="status-icon"><xsl:with-param name="status" select="@status"/></xsl:call-template></xsl:variable>
      <img src="Report/errIcon{$icon}.gif" alt="" class="status"/>
      <xsl:text> </xsl:text><xsl:call-template name="status-text"><xsl:with-param name="status" select="@status"/></xsl:call-template>
    </td>
    <td>
      <xsl:call-template name="page-label"/>
      <xsl:if test="not($mapExport)">
        <xsl:text> </xsl:text><a href="#" class="pageoptions" data-page="{@pageid}">Page options</a>
      </xsl:if>
    </td>
    <td><xsl:call-template name="address"><xsl:with-param name="uri" select="string(@uri)"/></xsl:call-template></td>
    <td><xsl:value-of select="@type"/></td>
    <td><xsl:value-of select="count(issue[@priority = 1])"/></td>
    <td><xsl:value-of select="count(issue[@priority = 2])"/></td>
    <td><xsl:value-of select="count(issue[@priority = 3])"/></td>
    <td><xsl:value-of select="count(issue[@priority = 4])"/></td>
    <td><xsl:value-of select="count(issue[@priority = 5])"/></td>
    <td class="information"><xsl:value-of select="count(issue[@priority = 6])"/></td>
  </tr>
</xsl:template>

<!-- The rule list -->
<xsl:template name="rule-list">
  <h2>Rules</h2>
  <table class="rules">
    <tr><th>Rule</th><th>Priority</th><th>Certainty</th><th>State</th><th>Description</th></tr>
    <xsl:for-each select="sitemap/rules/rule">
      <xsl:sort select="@class"/>
      <xsl:sort select="@ruleid"/>
      <tr class="rule state{@state}" data-rule="{@ruleid}">
        <td><xsl:value-of select="@class"/><xsl:text> </xsl:text><xsl:value-of select="@ruleid"/></td>
        <td><xsl:call-template name="priority-picture"><xsl:with-param name="priority" select="@priority"/></xsl:call-template></td>
        <td><xsl:value-of select="@certainty"/>%</td>
        <td class="state">
          <xsl:choose>
            <xsl:when test="@state = 0">On</xsl:when>
            <xsl:when test="@state = 1">Ignored in this check</xsl:when>
            <xsl:when test="@state = 2">Ignored always</xsl:when>
            <xsl:when test="@state = 3">Off by a site meta tag</xsl:when>
            <xsl:when test="@state = 4">Off by a page meta tag</xsl:when>
            <xsl:otherwise><xsl:value-of select="@state"/></xsl:otherwise>
          </xsl:choose>
          <xsl:if test="not($mapExport)">
            <xsl:text> </xsl:text><a href="#" class="ruleoptions" data-rule="{@ruleid}">Rule options</a>
          </xsl:if>
        </td>
        <td>
          <p class="desc"><xsl:value-of select="desc"/></p>
          <xsl:if test="help"><div class="help"><xsl:apply-templates select="help/node()" mode="safe"/></div></xsl:if>
          <xsl:if test="categoryref">
            <ul class="references">
              <xsl:for-each select="categoryref">
                <li>
                  <xsl:choose>
                    <xsl:when test="string(@refurl) != ''"><xsl:call-template name="reference-link"/></xsl:when>
                    <xsl:otherwise><xsl:value-of select="@refname"/></xsl:otherwise>
                  </xsl:choose>
                  <xsl:if test="string(@refsect) != ''"><xsl:text> </xsl:text><xsl:value-of select="@refsect"/></xsl:if>
                </li>
              </xsl:for-each>
            </ul>
          </xsl:if>
        </td>
      </tr>
    </xsl:for-each>
  </table>
</xsl:template>

<xsl:template name="reference-link">
  <xsl:variable name="start" select="translate(substring(@refurl, 1, 8), $upper, $lower)"/>
  <xsl:choose>
    <xsl:when test="starts-with($start, 'http://') or starts-with($start, 'https://')">
      <a href="{@refurl}" rel="noreferrer"><xsl:value-of select="@refname"/></a>
    </xsl:when>
    <xsl:otherwise><xsl:value-of select="@refname"/><xsl:text> </xsl:text><span class="address"><xsl:value-of select="@refurl"/></span></xsl:otherwise>
  </xsl:choose>
</xsl:template>

</xsl:stylesheet>
