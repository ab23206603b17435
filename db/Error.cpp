#include "db/Error.h"

#include <algorithm>

namespace db {

Error::Error(QString message, std::vector<int> codes)
    : message_(std::move(message)), codes_(std::move(codes)), what_(message_.toStdString())
{
}

bool Error::hasCode(int code) const
{
    return std::find(codes_.begin(), codes_.end(), code) != codes_.end();
}

} // namespace db
