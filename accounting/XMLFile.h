#pragma once
// The text store of the data-packet reader: the packet's 8-bit text, held in memory or
// mapped read-only from a file, with a fast skip-table search that ignores letter case.
#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>
#include <array>
#include <memory>
#include <vector>

class TXMLFile {
public:
    TXMLFile();
    ~TXMLFile();
    TXMLFile(const TXMLFile&) = delete;
    TXMLFile& operator=(const TXMLFile&) = delete;

    // Keeps a copy of the text (implicitly shared, so a QByteArray is not copied).
    void SetText(const QByteArray& text);
    // Maps the file read-only; refuses files larger than maxBytes.
    void MapFile(const QString& fileName, qint64 maxBytes);
    // Empties the store (unmapping a mapped file).
    void Clear();

    const char* Data() const { return data_; }
    qint64 Size() const { return size_; }
    QByteArrayView View() const { return QByteArrayView(data_, size_); }
    QString FileName() const { return fileName_; }
    bool CaseSensitive() const { return caseSensitive_; }
    void SetCaseSensitive(bool on) { caseSensitive_ = on; }

    // First match of `pattern` lying wholly within [from, to); -1 when none, and also for an
    // empty text, an empty pattern or a start past the end.
    qint64 Find(QByteArrayView pattern, qint64 from, qint64 to) const;
    // `pattern` ending at `to` once white space before `to` is stepped over; -1 otherwise.
    qint64 FindAtEnd(QByteArrayView pattern, qint64 from, qint64 to) const;

private:
    struct SkipEntry {
        QByteArray pattern;
        bool caseSensitive = false;
        std::array<qint64, 256> table;
    };
    const std::array<qint64, 256>& SkipTable(QByteArrayView pattern) const;

    QByteArray text_;
    std::unique_ptr<QFile> file_;
    const char* data_ = nullptr;
    qint64 size_ = 0;
    QString fileName_;
    bool caseSensitive_ = false;
    mutable std::vector<SkipEntry> skipTables_;
};
