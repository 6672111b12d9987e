<?xml version="1.0" encoding="UTF-8"?>
<!-- The issues of a check as CSV (RFC 4180): a header row, then one record per issue with its
     page, rule, position and detail. Every field is quoted with its quotes doubled; texts are
     made one line; a text field that a spreadsheet would take as a formula gets a leading
     apostrophe. -->
<?wsxml-option value="saveXmlAllPages"?>
<xsl:stylesheet version="1.0"
    xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
    xmlns:str="http://exslt.org/strings"
    exclude-result-prefixes="str">

<xsl:output method="text" encoding="UTF-8"/>

<xsl:key name="rules" match="rules/rule" use="@ruleid"/>

<xsl:include href="HttpStatus.inc"/>

<xsl:variable name="crlf" select="'&#13;&#10;'"/>

<xsl:template match="/">
  <xsl:text>"Page ID","Address","Status","Status text","Rule","Class","Priority","Certainty","Description","Line","Column","Positions","Detail","Referrer"</xsl:text>
  <xsl:value-of select="$crlf"/>
  <xsl:for-each select="//page[issue]">
    <!-- The page's four fields, the same in each of its records, are made once. -->
    <xsl:variable name="pageFields">
      <xsl:value-of select="concat('&quot;', normalize-space(@pageid), '&quot;,')"/>
      <xsl:call-template name="text"><xsl:with-param name="value" select="@uri"/></xsl:call-template>
      <xsl:value-of select="concat('&quot;', normalize-space(@status), '&quot;,')"/>
      <xsl:call-template name="text">
        <xsl:with-param name="value"><xsl:call-template name="status-text"><xsl:with-param name="status" select="@status"/></xsl:call-template></xsl:with-param>
      </xsl:call-template>
    </xsl:variable>
    <xsl:variable name="page" select="string($pageFields)"/>
    <xsl:for-each select="issue">
      <!-- One element a record: the text output writes its text alone, and the record's text
           grows on its own instead of being added to the whole output's. A value the program
           writes (numbers; never a quote) is quoted and never guarded, written in place without a
           template call; runs of them are one output text. -->
      <record>
        <xsl:variable name="rule" select="key('rules', @ruleid)"/>
        <xsl:value-of select="$page"/>
        <xsl:call-template name="text"><xsl:with-param name="value" select="@ruleid"/></xsl:call-template>
        <xsl:call-template name="text"><xsl:with-param name="value" select="@class"/></xsl:call-template>
        <xsl:value-of select="concat('&quot;', normalize-space(@priority), '&quot;,&quot;', normalize-space($rule/@certainty), '&quot;,')"/>
        <xsl:call-template name="text"><xsl:with-param name="value" select="$rule/desc"/></xsl:call-template>
        <xsl:variable name="first" select="locations/location[1]"/>
        <xsl:value-of select="concat('&quot;', normalize-space($first/@line), '&quot;,&quot;', normalize-space($first/@col), '&quot;,&quot;', normalize-space(locations/@count), '&quot;,')"/>
        <xsl:choose>
          <xsl:when test="count(detail) &lt;= 1">
            <xsl:call-template name="text"><xsl:with-param name="value" select="normalize-space(detail)"/></xsl:call-template>
          </xsl:when>
          <xsl:otherwise>
            <xsl:variable name="detail">
              <xsl:for-each select="detail">
                <xsl:if test="position() &gt; 1"><xsl:text> | </xsl:text></xsl:if>
                <xsl:value-of select="normalize-space(.)"/>
              </xsl:for-each>
            </xsl:variable>
            <xsl:call-template name="text"><xsl:with-param name="value" select="string($detail)"/></xsl:call-template>
          </xsl:otherwise>
        </xsl:choose>
        <xsl:call-template name="text">
          <xsl:with-param name="value" select="@referreruri"/>
          <xsl:with-param name="end" select="$crlf"/>
        </xsl:call-template>
      </record>
    </xsl:for-each>
  </xsl:for-each>
</xsl:template>

<!-- One output text a field, and str:replace (whose result is a tree fragment) only where a
     quote is, keep the result tree small.
     A text of the check: one line, quoted, and guarded with an apostrophe when a spreadsheet
     would take it as a formula (its first character, or the first after the blanks); then $end. -->
<xsl:template name="text">
  <xsl:param name="value"/>
  <xsl:param name="end" select="','"/>
  <!-- The value's text is taken once. -->
  <xsl:variable name="text" select="string($value)"/>
  <xsl:variable name="line" select="normalize-space($text)"/>
  <xsl:variable name="guard" select="(string-length($text) &gt; 0 and contains('=+-@&#9;&#13;', substring($text, 1, 1))) or (string-length($line) &gt; 0 and contains('=+-@', substring($line, 1, 1)))"/>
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
