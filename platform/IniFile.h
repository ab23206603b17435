#pragma once
// Private-profile INI reading: sections and keys compared without regard to case, the first
// match wins, a missing file reads as empty (every key missing).
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

namespace platform {

class IniFile {
public:
    IniFile() = default;
    // Reads the file at once; a missing or unreadable file gives an empty store.
    explicit IniFile(const QString& path);
    static IniFile fromText(const QString& text);

    bool exists() const { return exists_; }
    const QString& path() const { return path_; }
    std::optional<QString> value(const QString& section, const QString& key) const;
    QString read(const QString& section, const QString& key, const QString& def = QString()) const;
    QStringList sections() const;
    QStringList keys(const QString& section) const;

private:
    void parse(const QString& text);
    QString path_;
    bool exists_ = false;
    QStringList sectionOrder_;
    // lower-case section -> ordered (lower key, original key, value)
    struct Entry { QString lowerKey; QString key; QString value; };
    QHash<QString, QList<Entry>> data_;
};

} // namespace platform
