#include "treasury/sepa/SepaLineWriter.h"

void SepaLineWriter::WriteLine(const QString& text)
{
    data_.append(text.toUtf8());
    data_.append("\r\n", 2);
}

void SepaLineWriter::WriteLine(const char* ascii)
{
    data_.append(ascii);
    data_.append("\r\n", 2);
}

void SepaLineWriter::WriteLine(const char* prefix, const QString& text, const char* suffix)
{
    data_.append(prefix);
    data_.append(text.toUtf8());
    data_.append(suffix);
    data_.append("\r\n", 2);
}
