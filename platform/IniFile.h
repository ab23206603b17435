#pragma once
// Private-profile INI reading: sections and keys compared without regard to case, the first
// match wins, a missing file reads as empty (every key missing). A file that exists but is not
// a settings file (unreadable, empty or only comments, binary, a line that is neither a section,
// a comment nor key=value inside a section) still reads leniently and says why in problem().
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
    // Why the existing file is not a readable settings file, naming it and the line; empty
    // when it is one or does not exist.
    const QString& problem() const { return problem_; }
    // Replaces the value of the first line of that key in the file, keeping every other byte;
    // written whole through a temporary file. False when the key has no line. Throws on failure.
    bool setValue(const QString& section, const QString& key, const QString& value);
    // setValue, or when the key has no line a new one at the end of its section (a new section
    // at the end of the file when there is none). Throws on failure.
    void writeValue(const QString& section, const QString& key, const QString& value);
    const QString& path() const { return path_; }
    std::optional<QString> value(const QString& section, const QString& key) const;
    QString read(const QString& section, const QString& key, const QString& def = QString()) const;
    QStringList sections() const;
    QStringList keys(const QString& section) const;

private:
    void parse(const QString& text);
    QByteArray load(bool& bom) const;
    void save(const QList<QByteArray>& lines, bool bom) const;
    QString path_;
    bool exists_ = false;
    bool latin1_ = false;
    QString problem_;
    QStringList sectionOrder_;
    // lower-case section -> ordered (lower key, original key, value)
    struct Entry { QString lowerKey; QString key; QString value; };
    QHash<QString, QList<Entry>> data_;
};

} // namespace platform
