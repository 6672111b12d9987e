// Reading compiled-in files through QFile.
#include "platform/gfx/ResourceBytes.h"

#include <QFile>
#include <QString>

bool ReadResourceBytes(std::string_view name, std::string& bytes)
{
    QFile file(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    // A missing resource returns false and leaves bytes as they were.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray data = file.readAll();
    // Replaces whatever bytes held before.
    bytes.assign(data.constData(), static_cast<size_t>(data.size()));
    return true;
}
