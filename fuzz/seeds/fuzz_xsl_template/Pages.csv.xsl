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

<xsl:variable name="crlf" select="'&#13;&#10;'"/>

<xsl:template match="/">
  <xsl:text>"Page ID","Address","Status","Title","Offsite","Link type","Type","MIME type","Last modified","Issues","Worst priority"</xsl:text>
  <xsl:value-of select="$crlf"/>
  <xsl:for-each select="//page">
    <xsl:call-template name="number"><xsl:with-param name="value" select="@pageid"/></xsl:call-template>
    <xsl:text>,</xsl:text>
    <xsl:call-template name="text"><xsl:with-param name="value" select="@uri"/></xsl:call-template>
    <xsl:text>,</xsl:text>
    <xsl:call-template name="number"><xsl:with-param name="value" select="@status"/></xsl:call-template>
    <xsl:text>,</xsl:text>
    <xsl:call-template name="text"><xsl:with-param name="value" select="@title"/></xsl:call-template>
    <xsl:text>,</xsl:text>
    <xsl:call-template name="number"><xsl:with-param name="value" select="@offsite"/></xsl:call-template>
    <xsl:text>,</xsl:text>
    <xsl:call-template name="number"><xsl:with-param name="value" select="@linktype"/></xsl:call-template>
    <xsl:text>,</xsl:text>
    <xsl:call-template name="text"><xsl:with-param name="value" select="@type"/></xsl:call-template>
    <xsl:text>,</xsl:text>
    <xsl:call-template name="text"><xsl:with-param name="value" select="@mime-type"/></xsl:call-template>
    <xsl:text>,</xsl:text>
    <xsl:call-template name="number"><xsl:with-param name="value" select="@timemodified"/></xsl:call-template>
    <xsl:text>,</xsl:text>
    <xsl:call-template name="number"><xsl:with-param name="value" select="count(issue)"/></xsl:call-template>
    <xsl:text>,</xsl:text>
    <xsl:variable name="worst">
      <xsl:for-each select="issue">
        <xsl:sort select="@priority" data-type="number"/>
        <xsl:if test="position() = 1"><xsl:value-of select="@priority"/></xsl:if>
      </xsl:for-each>
    </xsl:variable>
    <xsl:call-template name="number"><xsl:with-param name="value" select="$worst"/></xsl:call-template>
    <xsl:value-of select="$crlf"/>
  </xsl:for-each>
</xsl:template>

<!-- A value the program writes (numbers, dates): quoted, never guarded. -->
<xsl:template name="number">
  <xsl:param name="value"/>
  <xsl:text>"</xsl:text>
  <xsl:value-of select="str:replace(normalize-space($value), '&quot;', '&quot;&quot;')"/>
  <xsl:text>"</xsl:text>
</xsl:template>

<!-- A text of the check: one line, quoted, and guarded when it would start a formula. -->
<xsl:template name="text">
  <xsl:param name="value"/>
  <xsl:variable name="line" select="normalize-space($value)"/>
  <xsl:text>"</xsl:text>
  <xsl:if test="(string-length($value) &gt; 0 and contains('=+-@&#9;&#13;', substring($value, 1, 1))) or (string-length($line) &gt; 0 and contains('=+-@', substring($line, 1, 1)))">'</xsl:if>
  <xsl:value-of select="str:replace($line, '&quot;', '&quot;&quot;')"/>
  <xsl:text>"</xsl:text>
</xsl:template>

</xsl:stylesheet>
