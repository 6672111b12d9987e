// Stands in for the desktop's handler of a URL scheme (QDesktopServices::setUrlHandler): records
// every address handed to it.
#pragma once

#include <QObject>
#include <QUrl>

#include <string>
#include <vector>

class DesktopCounter : public QObject {
    Q_OBJECT
public:
    std::vector<std::string> opened;
public slots:
    void Open(const QUrl& url) { opened.push_back(url.toString(QUrl::FullyEncoded).toStdString()); }
};
