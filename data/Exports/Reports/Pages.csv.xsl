<?xml version="1.0" encoding="UTF-8"?>
<!-- The pages of a check as CSV (RFC 4180): a header row, then one record per page. Every field
     is quoted with its quotes doubled; texts are made one line; a text field that a spreadsheet
     would take as a formula gets a leading apostrophe. -->
<?wsxml-option value="saveXmlAllPages"?>
<?wsxml-option value="saveXmlMimeType"?>
<xsl:stylesheet version="1.0"
    xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
    xmlns:str="http://exslt.org/strings"
    exclude-result-prefixes="str">

<xsl:output method="text" encoding="UTF-8"/>

<xsl:include href="HttpStatus.inc"/>

<xsl:variable name="crlf" select="'&#13;&#10;'"/>

<xsl:template match="/">
  <xsl:text>"Page ID","Address","Status","Status text","Title","Offsite","Link type","Type","MIME type","Last modified","Issues","Worst priority"</xsl:text>
  <xsl:value-of select="$crlf"/>
  <xsl:for-each select="//page">
    <!-- One element a record: the text output writes its text alone, and the record's text
         grows on its own instead of being added to the whole output's. -->
    <record>
      <xsl:call-template name="number"><xsl:with-param name="value" select="@pageid"/></xsl:call-template>
      <xsl:call-template name="text"><xsl:with-param name="value" select="@uri"/></xsl:call-template>
      <xsl:call-template name="number"><xsl:with-param name="value" select="@status"/></xsl:call-template>
      <xsl:call-template name="text">
        <xsl:with-param name="value"><xsl:call-template name="status-text"><xsl:with-param name="status" select="@status"/></xsl:call-template></xsl:with-param>
      </xsl:call-template>
      <xsl:call-template name="text"><xsl:with-param name="value" select="@title"/></xsl:call-template>
      <xsl:call-template name="number"><xsl:with-param name="value" select="@offsite"/></xsl:call-template>
      <xsl:call-template name="number"><xsl:with-param name="value" select="@linktype"/></xsl:call-template>
      <xsl:call-template name="text"><xsl:with-param name="value" select="@type"/></xsl:call-template>
      <xsl:call-template name="text"><xsl:with-param name="value" select="@mime-type"/></xsl:call-template>
      <xsl:call-template name="number"><xsl:with-param name="value" select="@timemodified"/></xsl:call-template>
      <xsl:call-template name="number"><xsl:with-param name="value" select="count(issue)"/></xsl:call-template>
      <!-- The smallest priority of the page's issues ("" without issues). -->
      <xsl:call-template name="number">
        <xsl:with-param name="value" select="issue/@priority[not(. &gt; ../../issue/@priority)][1]"/>
        <xsl:with-param name="end" select="$crlf"/>
      </xsl:call-template>
    </record>
  </xsl:for-each>
</xsl:template>

<!-- A value the program writes (numbers, dates; never a quote): quoted, never guarded; then
     $end. One output text a field, and str:replace (whose result is a tree fragment) only where
     a quote is, keep the result tree small. -->
<xsl:template name="number">
  <xsl:param name="value"/>
  <xsl:param name="end" select="','"/>
  <xsl:value-of select="concat('&quot;', normalize-space($value), '&quot;', $end)"/>
</xsl:template>

<!-- A text of the check: one line, quoted, and guarded with an apostrophe when a spreadsheet
     would take it as a formula (its first character, or the first after the blanks); then $end. -->
<xsl:template name="text">
  <xsl:param name="value"/>
  <xsl:param name="end" select="','"/>
  <xsl:variable name="line" select="normalize-space($value)"/>
  <xsl:variable name="guard" select="(string-length($value) &gt; 0 and contains('=+-@&#9;&#13;', substring($value, 1, 1))) or (string-length($line) &gt; 0 and contains('=+-@', substring($line, 1, 1)))"/>
  <xsl:choose>
    <xsl:when test="contains($line, '&quot;')">
      <xsl:value-of select="concat('&quot;', substring(&quot;'&quot;, 1, number($guard)), str:replace($line, '&quot;', '&quot;&quot;'), '&quot;', $end)"/>
    </xsl:when>
    <xsl:otherwise>
      <xsl:value-of select="concat('&quot;', substring(&quot;'&quot;, 1, number($guard)), $line, '&quot;', $end)"/>
    </xsl:otherwise>
  </xsl:choose>
</xsl:template>

</xsl:stylesheet>
