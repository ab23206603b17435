/*
 * Loads an INI file into a table keyed by lower-case section and edits the file line by line. The
 * path constructor and fromText() both fill the table through parse(), and lookups use that table
 * alone. The writers go back to the bytes on disk with load(), change or insert one line, replace
 * the file with save() and only then update the table, so a failed write leaves the table as it
 * was.
 */
#include "platform/IniFile.h"

#include <QFile>
#include <QSaveFile>
#include <stdexcept>

namespace platform {

IniFile::IniFile(const QString& path) : path_(path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        // A missing file is not a problem; one that is there but cannot be opened is reported,
        // though exists() stays false for both.
        if (f.exists())
            problem_ = QStringLiteral("No se puede leer %1: %2.").arg(path, f.errorString());
        return;
    }
    exists_ = true;
    QByteArray bytes = f.readAll();
    // UTF-8 (with or without BOM); older files written in Windows-1252 are read as Latin-1 text.
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    QString text = QString::fromUtf8(bytes);
    // One invalid sequence, such as a lone 0xE9 byte, makes the whole file Latin-1; the flag makes
    // later writes use that encoding too.
    if (text.contains(QChar::ReplacementCharacter)) {
        text = QString::fromLatin1(bytes);
        latin1_ = true;
    }
    parse(text);
}

// The file's bytes without the byte-order mark, telling whether it had one.
QByteArray IniFile::load(bool& bom) const
{
    QFile f(path_);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("No se puede leer %1: %2.").arg(path_, f.errorString()).toStdString());
    QByteArray bytes = f.readAll();
    bom = bytes.startsWith("\xEF\xBB\xBF");
    if (bom) bytes.remove(0, 3);
    return bytes;
}

// The lines as the file, whole or not at all, with the permissions it had.
void IniFile::save(const QList<QByteArray>& lines, bool bom) const
{
    QSaveFile out(path_);
    if (!out.open(QIODevice::WriteOnly))
        throw std::runtime_error(QStringLiteral("No se puede escribir %1: %2.").arg(path_, out.errorString()).toStdString());
    out.setPermissions(QFile::permissions(path_));
    if (bom) out.write("\xEF\xBB\xBF");
    out.write(lines.join('\n'));
    // The write() results need no check of their own: commit() also fails when an earlier write
    // did, leaving the old file in place.
    if (!out.commit())
        throw std::runtime_error(QStringLiteral("No se puede escribir %1: %2.").arg(path_, out.errorString()).toStdString());
}

bool IniFile::setValue(const QString& section, const QString& key, const QString& value)
{
    bool bom = false;
    // Works on the bytes as they are on disk now, so other lines changed since construction are
    // kept.
    QByteArray bytes = load(bom);
    QList<QByteArray> lines = bytes.split('\n');
    QString current;
    bool found = false;
    for (QByteArray& raw : lines) {
        const QString line = (latin1_ ? QString::fromLatin1(raw) : QString::fromUtf8(raw)).trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            current = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0 || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#'))
            || current.compare(section, Qt::CaseInsensitive) != 0
            || line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) != 0)
            continue;
        const QString text = line.left(eq).trimmed() + QLatin1Char('=') + value;
        // Splitting at '\n' leaves the CR of a CRLF line in raw, and trimmed() dropped it from the
        // text, so it is put back: "Port = 5\r" set to 7 becomes "Port=7\r".
        raw = (latin1_ ? text.toLatin1() : text.toUtf8()) + (raw.endsWith('\r') ? "\r" : "");
        found = true;
        break; // first match wins, as when reading
    }
    if (!found)
        return false;
    save(lines, bom);
    const auto it = data_.find(section.toLower());
    if (it != data_.end())
        for (Entry& e : *it)
            if (e.lowerKey == key.toLower()) {
                e.value = value;
                break;
            }
    return true;
}

void IniFile::writeValue(const QString& section, const QString& key, const QString& value)
{
    if (setValue(section, key, value)) return;
    bool bom = false;
    QByteArray bytes = load(bom);
    const bool crlf = bytes.contains("\r\n");
    QList<QByteArray> lines = bytes.split('\n');
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty()) lines.removeLast();
    const auto encode = [this, crlf](const QString& t) { return (latin1_ ? t.toLatin1() : t.toUtf8()) + (crlf ? "\r" : ""); };
    // After the last non-empty line of the section, when the file has it.
    qsizetype at = -1;
    QString current;
    // Comments count as non-empty lines. With the lines "[A]", "x=1", "", "[B]", a new key for A
    // goes in at index 2, before the blank line. If the header is repeated, the last one takes the
    // key.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = (latin1_ ? QString::fromLatin1(lines[i]) : QString::fromUtf8(lines[i])).trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            current = line.mid(1, line.size() - 2).trimmed();
            if (current.compare(section, Qt::CaseInsensitive) == 0) at = i + 1;
            continue;
        }
        if (!line.isEmpty() && current.compare(section, Qt::CaseInsensitive) == 0) at = i + 1;
    }
    const QByteArray entry = encode(key + QLatin1Char('=') + value);
    if (at < 0) {
        lines << encode(QLatin1Char('[') + section + QLatin1Char(']')) << entry;
    } else {
        lines.insert(at, entry);
    }
    lines << QByteArray();
    save(lines, bom);
    data_[section.toLower()].push_back(Entry{key.toLower(), key, value});
}

// The store gets no path, so problem() names no file and the writing methods throw when load()
// cannot open it.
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
    int number = 0, badLine = 0;
    const auto lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        ++number;
        for (const QChar c : line) {
            // Any control character other than tab and CR, NUL included, marks the file as not
            // text, but the line is still parsed.
            if (c.unicode() < 0x20 && c != QLatin1Char('\t') && c != QLatin1Char('\r')) {
                if (problem_.isEmpty())
                    problem_ = QStringLiteral("El fichero %1 no es un fichero de texto (línea %2).").arg(path_).arg(number);
                break;
            }
        }
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            current = line.mid(1, line.size() - 2).trimmed();
            inSection = true;
            // A repeated header adds to the entries of the first one, whose spelling is the one
            // sections() returns.
            if (!data_.contains(current.toLower())) {
                sectionOrder_.append(current);
                data_.insert(current.toLower(), {});
            }
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        // eq is -1 without '=' and 0 with an empty key. Such lines, and keys before the first
        // header, are skipped, and the first one's number is kept for the message.
        if (!inSection || eq <= 0) {
            if (badLine == 0) badLine = number;
            continue;
        }
        const QString key = line.left(eq).trimmed();
        QString value = line.mid(eq + 1).trimmed();
        // Quotes come off after trimming, so blanks inside them survive; a lone quote is too short
        // to be a pair and stays.
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        data_[current.toLower()].append({key.toLower(), key, value});
    }
    // A control character outranks a malformed line, which in turn outranks having no sections.
    if (!problem_.isEmpty())
        return;
    if (badLine > 0)
        problem_ = QStringLiteral("El fichero %1 no se puede leer: la línea %2 no es una sección ni una clave con su valor.")
                       .arg(path_).arg(badLine);
    else if (sectionOrder_.isEmpty())
        problem_ = QStringLiteral("El fichero %1 está vacío: no tiene ninguna sección (línea %2).").arg(path_).arg(number);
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
    // The default serves a missing key alone: a line "key=" gives an empty string, not def.
    return value(section, key).value_or(def);
}

QStringList IniFile::sections() const
{
    return sectionOrder_;
}

QStringList IniFile::keys(const QString& section) const
{
    QStringList out;
    // An unknown section gives an empty list; a repeated key is listed once, as first spelled.
    for (const Entry& e : data_.value(section.toLower()))
        if (!out.contains(e.key, Qt::CaseInsensitive))
            out.append(e.key);
    return out;
}

} // namespace platform
