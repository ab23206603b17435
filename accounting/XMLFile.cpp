/*
 * Holds one packet text for the reader and searches it. SetText and MapFile both begin with Clear
 * and end by setting data_ and size_, which Find and FindAtEnd read without regard to where the
 * bytes live. file_ is set only while data_ points into a mapping, and so tells whether there is
 * something to unmap. Searches go through fold tables and cached skip tables; these depend on the
 * pattern and the letter-case mode, not on the text, so the cache outlives a change of text.
 */
#include "accounting/XMLFile.h"

#include <QFileInfo>
#include <array>

#include "accounting/DataPacketError.h"

namespace {

// Folding of ASCII letters only: tags and attribute names are ASCII, and the result must
// not depend on the machine's locale.
constexpr std::array<unsigned char, 256> makeFold()
{
    std::array<unsigned char, 256> f{};
    for (int i = 0; i < 256; ++i) f[size_t(i)] = static_cast<unsigned char>(i >= 'A' && i <= 'Z' ? i + 32 : i);
    return f;
}
constexpr std::array<unsigned char, 256> kFold = makeFold();
constexpr std::array<unsigned char, 256> makeSame()
{
    // Identity table, so that a case-sensitive search runs the same loop as a folded one.
    std::array<unsigned char, 256> f{};
    for (int i = 0; i < 256; ++i) f[size_t(i)] = static_cast<unsigned char>(i);
    return f;
}
constexpr std::array<unsigned char, 256> kSame = makeSame();

} // namespace

TXMLFile::TXMLFile() = default;

TXMLFile::~TXMLFile()
{
    if (file_) file_->unmap(reinterpret_cast<uchar*>(const_cast<char*>(data_)));
}

void TXMLFile::SetText(const QByteArray& text)
{
    Clear();
    text_ = text;
    data_ = text_.constData();
    size_ = text_.size();
}

void TXMLFile::MapFile(const QString& fileName, qint64 maxBytes)
{
    Clear();
    if (fileName.isEmpty()) throw DataPacketError(QStringLiteral("No FileName Given..."));
    if (!QFileInfo::exists(fileName)) throw DataPacketError(fileName + QStringLiteral("\rDoes NOT Exist..."));
    auto file = std::make_unique<QFile>(fileName);
    if (!file->open(QIODevice::ReadOnly))
        throw DataPacketError(fileName + QStringLiteral("\rCould NOT be Opened For Reading..."));
    const qint64 size = file->size();
    if (size > maxBytes)
        throw DataPacketError(QStringLiteral("El paquete de datos %1 ocupa %2 bytes, más de los %3 admitidos.")
                                  .arg(fileName)
                                  .arg(size)
                                  .arg(maxBytes));
    fileName_ = fileName;
    // Returning here leaves file_ and data_ null: a zero-length range cannot be mapped, and Clear
    // then has nothing to unmap.
    if (size == 0) return; // an empty file is an empty text
    uchar* p = file->map(0, size);
    if (!p) throw DataPacketError(QStringLiteral("MapFile Could not be opened."));
    file_ = std::move(file);
    data_ = reinterpret_cast<const char*>(p);
    size_ = size;
}

void TXMLFile::Clear()
{
    if (file_) {
        const bool ok = file_->unmap(reinterpret_cast<uchar*>(const_cast<char*>(data_)));
        const int code = int(file_->error());
        file_.reset();
        data_ = nullptr;
        size_ = 0;
        if (!ok) throw DataPacketError(QStringLiteral("Unmap Unsuccessful; error no: %1").arg(code));
    }
    text_.clear();
    data_ = nullptr;
    size_ = 0;
    fileName_.clear();
}

// Compares from the pattern's last byte backwards. For "dato" in "un dato" the byte at 3 is d, so
// the window moves by 3 and matches there.
qint64 TXMLFile::Find(QByteArrayView pattern, qint64 from, qint64 to) const
{
    const qint64 m = pattern.size();
    if (to > size_) to = size_;
    if (size_ == 0 || m == 0 || from < 0 || from >= size_ || to - from < m) return -1;
    const auto& fold = caseSensitive_ ? kSame : kFold;
    const auto* t = reinterpret_cast<const unsigned char*>(data_);
    const auto* p = reinterpret_cast<const unsigned char*>(pattern.data());
    const auto& skip = SkipTable(pattern);
    const unsigned char last = fold[p[m - 1]];
    for (qint64 pos = from; pos + m <= to;) {
        const unsigned char c = fold[t[pos + m - 1]];
        if (c == last) {
            qint64 j = m - 2;
            while (j >= 0 && fold[t[pos + j]] == fold[p[j]]) --j;
            if (j < 0) return pos;
        }
        pos += skip[c];
    }
    return -1;
}

// The reader looks for a handful of tag texts over and over: their tables are kept.
const std::array<qint64, 256>& TXMLFile::SkipTable(QByteArrayView pattern) const
{
    for (const SkipEntry& e : skipTables_)
        if (e.caseSensitive == caseSensitive_ && QByteArrayView(e.pattern) == pattern) return e.table;
    // The reference given to Find holds only until the next SkipTable call, which may move or
    // erase entries.
    if (skipTables_.size() >= 32) skipTables_.erase(skipTables_.begin());
    SkipEntry e;
    e.pattern = pattern.toByteArray();
    e.caseSensitive = caseSensitive_;
    const auto& fold = caseSensitive_ ? kSame : kFold;
    const auto* p = reinterpret_cast<const unsigned char*>(pattern.data());
    const qint64 m = pattern.size();
    e.table.fill(m);
    // The last byte is left out, so no shift is 0. For "dato", d gives 3, a 2, t 1 and other bytes
    // 4; a repeated byte keeps its smallest shift.
    for (qint64 i = 0; i < m - 1; ++i) e.table[fold[p[i]]] = m - 1 - i;
    skipTables_.push_back(std::move(e));
    return skipTables_.back().table;
}

qint64 TXMLFile::FindAtEnd(QByteArrayView pattern, qint64 from, qint64 to) const
{
    if (to > size_) to = size_;
    while (to > from && static_cast<unsigned char>(data_[to - 1]) <= 32) --to;
    const qint64 start = to - pattern.size();
    if (pattern.isEmpty() || start < from || start < 0) return -1;
    // The window is exactly as long as the pattern, so Find can only answer start or -1, under the
    // same letter-case rule.
    return Find(pattern, start, to) == start ? start : -1;
}
