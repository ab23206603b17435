#pragma once
// In-memory stream of a SEPA file: each line UTF-8 (no byte-order mark) + CR LF.
#include <QByteArray>
#include <QString>

class SepaLineWriter {
public:
    SepaLineWriter() = default;
    explicit SepaLineWriter(qsizetype reserveBytes) { data_.reserve(reserveBytes); }

    void WriteLine(const QString& text);
    // Plain ASCII markup, no conversion needed.
    void WriteLine(const char* ascii);
    // prefix + text + suffix on one line; the markup is plain ASCII, the text
    // is written as it comes (callers pass it cleaned and escaped).
    void WriteLine(const char* prefix, const QString& text, const char* suffix);

    const QByteArray& data() const { return data_; }
    QByteArray take() { return std::move(data_); }

private:
    QByteArray data_;
};
