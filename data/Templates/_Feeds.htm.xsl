<?xml version="1.0" encoding="UTF-8"?>
<!-- The feed page: a news feed (RSS 2.0, RSS 1.0 or Atom) shown as a plain page of its own,
     with the feed's title and each item's title, date, link and description. Every text of the
     feed reaches the page only as text (markup in a description shows as markup); a link gets an
     href only when it is an http or https address. The page carries the marker the program looks
     for in its head; any other XML gives a page without it, and the program keeps the document. -->
<xsl:stylesheet version="1.0"
    xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
    xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"
    xmlns:rss1="http://purl.org/rss/1.0/"
    xmlns:dc="http://purl.org/dc/elements/1.1/"
    xmlns:atom="http://www.w3.org/2005/Atom"
    exclude-result-prefixes="rdf rss1 dc atom">

<xsl:output method="html" encoding="UTF-8" indent="no" doctype-system="about:legacy-compat"/>

<xsl:template match="/">
  <xsl:choose>
    <xsl:when test="rss/channel">
      <xsl:call-template name="page">
        <xsl:with-param name="title" select="rss/channel/title"/>
        <xsl:with-param name="items" select="rss/channel/item"/>
      </xsl:call-template>
    </xsl:when>
    <xsl:when test="rdf:RDF/rss1:channel">
      <xsl:call-template name="page">
        <xsl:with-param name="title" select="rdf:RDF/rss1:channel/rss1:title"/>
        <xsl:with-param name="items" select="rdf:RDF/rss1:item"/>
      </xsl:call-template>
    </xsl:when>
    <xsl:when test="atom:feed">
      <xsl:call-template name="page">
        <xsl:with-param name="title" select="atom:feed/atom:title"/>
        <xsl:with-param name="items" select="atom:feed/atom:entry"/>
      </xsl:call-template>
    </xsl:when>
    <xsl:otherwise>
      <html><head><title>Not a feed</title></head><body></body></html>
    </xsl:otherwise>
  </xsl:choose>
</xsl:template>

<xsl:template name="page">
  <xsl:param name="title"/>
  <xsl:param name="items"/>
  <html>
  <head>
  <meta name="generator" content="Zentrova-Contained-Feed"/>
  <title><xsl:value-of select="normalize-space($title)"/></title>
  <style type="text/css">
  body { font-family: sans-serif; font-size: 10pt; margin: 12px; background: #FFFFFF; color: #000000; }
  h1 { font-size: 14pt; margin: 0 0 10px 0; }
  div.item { margin: 0 0 12px 0; padding: 0 0 8px 0; border-bottom: 1px solid #DDDDDD; }
  div.title { font-size: 11pt; font-weight: bold; }
  div.date { color: #555555; font-size: 9pt; margin: 2px 0; }
  div.description { white-space: pre-wrap; margin-top: 4px; }
  </style>
  </head>
  <body>
  <h1><xsl:value-of select="normalize-space($title)"/></h1>
  <xsl:for-each select="$items">
    <div class="item">
      <div class="title">
        <xsl:call-template name="link">
          <xsl:with-param name="address" select="normalize-space(link | rss1:link | atom:link[not(@rel) or @rel = 'alternate'][1]/@href)"/>
          <xsl:with-param name="text" select="normalize-space(title | rss1:title | atom:title)"/>
        </xsl:call-template>
      </div>
      <div class="date"><xsl:value-of select="normalize-space(pubDate | dc:date | atom:updated | atom:published)"/></div>
      <div class="description"><xsl:value-of select="(description | rss1:description | atom:summary | atom:content)[1]"/></div>
    </div>
  </xsl:for-each>
  </body>
  </html>
</xsl:template>

<!-- A link's title: a link only for an http or https address, else the text alone. -->
<xsl:template name="link">
  <xsl:param name="address"/>
  <xsl:param name="text"/>
  <xsl:variable name="shown">
    <xsl:choose>
      <xsl:when test="$text != ''"><xsl:value-of select="$text"/></xsl:when>
      <xsl:otherwise><xsl:value-of select="$address"/></xsl:otherwise>
    </xsl:choose>
  </xsl:variable>
  <xsl:variable name="scheme" select="translate(substring-before($address, ':'), 'HTPS', 'htps')"/>
  <xsl:choose>
    <xsl:when test="($scheme = 'http' or $scheme = 'https') and starts-with(substring-after($address, ':'), '//')">
      <a href="{$address}"><xsl:value-of select="$shown"/></a>
    </xsl:when>
    <xsl:otherwise><xsl:value-of select="$shown"/></xsl:otherwise>
  </xsl:choose>
</xsl:template>

</xsl:stylesheet>
