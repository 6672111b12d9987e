<?xml version="1.0" encoding="UTF-8"?>
<!-- A sitemap for search engines (the sitemaps.org protocol): the HTML and document pages of the
     check that answered with a 2xx status (a checked page whose check found issues has 1002),
     with their change dates when known. The export already leaves out pages of other sites and
     pages that cannot be crawled. -->
<?wsxml-option value="saveXmlMimeType"?>
<xsl:stylesheet version="1.0"
    xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
    xmlns="http://www.sitemaps.org/schemas/sitemap/0.9">

<xsl:output method="xml" encoding="UTF-8" indent="yes"/>

<xsl:template match="/">
  <urlset>
    <xsl:for-each select="//page[((@status &gt;= 200 and @status &lt; 300) or @status = 1002) and (@type = 'html' or @type = 'ifilter')]">
      <url>
        <loc><xsl:value-of select="@uri"/></loc>
        <xsl:if test="@timemodified">
          <lastmod><xsl:value-of select="@timemodified"/></lastmod>
        </xsl:if>
      </url>
    </xsl:for-each>
  </urlset>
</xsl:template>

</xsl:stylesheet>
