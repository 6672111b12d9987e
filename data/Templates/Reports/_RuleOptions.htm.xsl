<?xml version="1.0" encoding="UTF-8"?>
<!-- The rule options page: the program's rule options dialog shows it, made from the rule options
     document (the "prefs" of the rule base, or an imported ".qset" file). The page holds no script
     and loads nothing: the program binds its buttons itself and reads the controls by their ids
     ("check-" + a class, category or rule name, "select-AccGuideline", "select-AccPriority",
     "text-SeoKeywords", "text-ErrKeywords", "text-ErrPageWeight", "ButtonOK", "ButtonCancel",
     "LinkImport", "LinkExport"). Every name and text of the document reaches the page as text or
     as an attribute value, whatever it holds.

     The accessibility class's categories have no boxes of their own: the guideline list chooses
     them (all, or one). -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">

<xsl:output method="html" encoding="UTF-8" indent="no" doctype-system="about:legacy-compat"/>

<xsl:variable name="accClass" select="/prefs/classes/class[@name = 'ACC'][1]"/>
<!-- The accessibility categories that are on (a state that is no number counts as on, as the
     rule base reads it). -->
<xsl:variable name="accOn" select="$accClass/category[number(@state) = 0 or number(@state) != number(@state)]"/>
<xsl:variable name="accGuideline">
  <xsl:choose>
    <xsl:when test="count($accOn) = 1"><xsl:value-of select="$accOn/@name"/></xsl:when>
    <xsl:otherwise>*</xsl:otherwise>
  </xsl:choose>
</xsl:variable>
<xsl:variable name="accPriority" select="string($accClass/category[1]/@maxpriority)"/>

<xsl:template match="/">
  <html lang="en">
    <head>
      <title>Rule Options</title>
      <style>
        body { font: 13px/1.4 sans-serif; margin: 0; padding: 12px 16px; color: #222; background: #fff; }
        h1 { font-size: 16px; margin: 0 0 4px; }
        p.files { margin: 0 0 10px; }
        p.files a { margin-right: 16px; color: #0645ad; cursor: pointer; }
        fieldset { border: 1px solid #c8c8c8; margin: 0 0 10px; padding: 6px 10px; }
        legend { font-weight: bold; padding: 0 4px; }
        ul { list-style: none; margin: 4px 0; padding: 0 0 0 18px; }
        li { margin: 2px 0; }
        .note { color: #8a5a00; margin-left: 6px; }
        textarea { width: 100%; box-sizing: border-box; font: inherit; }
        .field { margin: 6px 0 6px 18px; }
        .field label { display: block; }
        p.buttons { position: sticky; bottom: 0; text-align: right; margin: 12px 0 0; padding: 8px 0;
                    background: #fff; border-top: 1px solid #c8c8c8; }
        p.buttons button { min-width: 80px; margin-left: 8px; }
      </style>
    </head>
    <body>
      <h1>Rule Options</h1>
      <p class="files">
        <a id="LinkImport" href="#">Import settings...</a>
        <a id="LinkExport" href="#">Export settings...</a>
      </p>
      <xsl:apply-templates select="/prefs/classes/class"/>
      <xsl:if test="/prefs/rules/rule">
        <fieldset class="rules">
          <legend>Rules</legend>
          <ul>
            <xsl:apply-templates select="/prefs/rules/rule"/>
          </ul>
        </fieldset>
      </xsl:if>
      <p class="buttons">
        <button type="button" id="ButtonOK">OK</button>
        <button type="button" id="ButtonCancel">Cancel</button>
      </p>
    </body>
  </html>
</xsl:template>

<!-- A box, ticked when the element's state is 0 (or no number). -->
<xsl:template name="box">
  <xsl:param name="name"/>
  <input type="checkbox" id="check-{$name}">
    <xsl:if test="number(@state) = 0 or number(@state) != number(@state)">
      <xsl:attribute name="checked">checked</xsl:attribute>
    </xsl:if>
  </input>
</xsl:template>

<xsl:template match="class">
  <fieldset class="ruleclass">
    <legend>
      <label>
        <xsl:call-template name="box"><xsl:with-param name="name" select="@name"/></xsl:call-template>
        <xsl:text> </xsl:text>
        <xsl:value-of select="@name"/>
      </label>
    </legend>
    <xsl:choose>
      <xsl:when test="count(. | $accClass) = 1">
        <xsl:call-template name="accessibility"/>
      </xsl:when>
      <xsl:when test="category">
        <ul>
          <xsl:for-each select="category">
            <li>
              <label>
                <xsl:call-template name="box"><xsl:with-param name="name" select="@name"/></xsl:call-template>
                <xsl:text> </xsl:text>
                <xsl:value-of select="@name"/>
              </label>
            </li>
          </xsl:for-each>
        </ul>
      </xsl:when>
    </xsl:choose>
    <xsl:if test="@name = 'SEO' and keywords">
      <div class="field">
        <label for="text-SeoKeywords">Keywords every page should hold, one a line:</label>
        <textarea id="text-SeoKeywords" rows="4"><xsl:value-of select="keywords[1]"/></textarea>
      </div>
    </xsl:if>
  </fieldset>
</xsl:template>

<!-- The guideline list ("*" for every category, then each category) and the priority limit. -->
<xsl:template name="accessibility">
  <div class="field">
    <label for="select-AccGuideline">Guideline:</label>
    <select id="select-AccGuideline">
      <option value="*">
        <xsl:if test="$accGuideline = '*'"><xsl:attribute name="selected">selected</xsl:attribute></xsl:if>
        <xsl:text>All guidelines</xsl:text>
      </option>
      <xsl:for-each select="category">
        <option value="{@name}">
          <xsl:if test="$accGuideline != '*' and @name = $accGuideline">
            <xsl:attribute name="selected">selected</xsl:attribute>
          </xsl:if>
          <xsl:value-of select="@name"/>
        </option>
      </xsl:for-each>
    </select>
  </div>
  <div class="field">
    <label for="select-AccPriority">Report issues of priority 1 to:</label>
    <select id="select-AccPriority">
      <xsl:call-template name="priority"><xsl:with-param name="value" select="1"/></xsl:call-template>
    </select>
  </div>
</xsl:template>

<xsl:template name="priority">
  <xsl:param name="value"/>
  <option value="{$value}">
    <xsl:if test="number($accPriority) = $value"><xsl:attribute name="selected">selected</xsl:attribute></xsl:if>
    <xsl:value-of select="$value"/>
  </option>
  <xsl:if test="$value &lt; 6">
    <xsl:call-template name="priority"><xsl:with-param name="value" select="$value + 1"/></xsl:call-template>
  </xsl:if>
</xsl:template>

<xsl:template match="rule">
  <li>
    <label>
      <xsl:call-template name="box"><xsl:with-param name="name" select="@ruleid"/></xsl:call-template>
      <xsl:text> </xsl:text>
      <xsl:value-of select="@ruleid"/>
    </label>
    <xsl:choose>
      <xsl:when test="number(@state) = 1">
        <span class="note">(off for this check only)</span>
      </xsl:when>
      <xsl:when test="number(@state) = 3">
        <span class="note">(off by a meta tag of the site)</span>
      </xsl:when>
      <xsl:when test="number(@state) = 4">
        <span class="note">(off by a meta tag of the page)</span>
      </xsl:when>
    </xsl:choose>
    <xsl:if test="@ruleid = 'ErrKeyword' and keywords">
      <div class="field">
        <label for="text-ErrKeywords">Keywords no page may hold, one a line:</label>
        <textarea id="text-ErrKeywords" rows="4"><xsl:value-of select="keywords[1]"/></textarea>
      </div>
    </xsl:if>
    <xsl:if test="@ruleid = 'ErrPageWeight' and max">
      <div class="field">
        <label for="text-ErrPageWeight">Largest page weight in kilobytes:</label>
        <input type="text" id="text-ErrPageWeight" size="10">
          <xsl:attribute name="value">
            <xsl:if test="number(max[1]) = number(max[1])">
              <xsl:value-of select="floor(number(max[1]) div 1024)"/>
            </xsl:if>
          </xsl:attribute>
        </input>
      </div>
    </xsl:if>
  </li>
</xsl:template>

</xsl:stylesheet>
