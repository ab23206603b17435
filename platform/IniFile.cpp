#include "platform/IniFile.h"

#include <QFile>

namespace platform {

IniFile::IniFile(const QString& path) : path_(path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return;
    exists_ = true;
    QByteArray bytes = f.readAll();
    // UTF-8 (with or without BOM); older files written in Windows-1252 are read as Latin-1 text.
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    QString text = QString::fromUtf8(bytes);
    if (text.contains(QChar::ReplacementCharacter))
        text = QString::fromLatin1(bytes);
    parse(text);
}

IniFile IniFile::fromText(const QString& text)
{
    IniFile f;
    f.exists_ = true;
    f.parse(text);
    return f;
}

void IniFile::parse(const QString& text)
{
    QString current;
    bool inSection = false;
    const auto lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            current = line.mid(1, line.size() - 2).trimmed();
            inSection = true;
            if (!data_.contains(current.toLower())) {
                sectionOrder_.append(current);
                data_.insert(current.toLower(), {});
            }
            continue;
        }
        if (!inSection)
            continue;
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        QString value = line.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        data_[current.toLower()].append({key.toLower(), key, value});
    }
}

std::optional<QString> IniFile::value(const QString& section, const QString& key) const
{
    const auto it = data_.constFind(section.toLower());
    if (it == data_.constEnd())
        return std::nullopt;
    const QString lk = key.toLower();
    for (const Entry& e : *it)
        if (e.lowerKey == lk)
            return e.value; // first match wins
    return std::nullopt;
}

QString IniFile::read(const QString& section, const QString& key, const QString& def) const
{
    return value(section, key).value_or(def);
}

QStringList IniFile::sections() const
{
    return sectionOrder_;
}

QStringList IniFile::keys(const QString& section) const
{
    QStringList out;
    for (const Entry& e : data_.value(section.toLower()))
        if (!out.contains(e.key, Qt::CaseInsensitive))
            out.append(e.key);
    return out;
}

} // namespace platform
