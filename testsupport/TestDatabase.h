#pragma once
// A fresh embedded database per test: a copy of a template built once per test run from the
// assembled master script, or an empty database.
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "db/Connection.h"

namespace testsupport {

class TestDatabase {
public:
    enum Kind { Empty, Transportes, Contabilidad };

    explicit TestDatabase(Kind kind = Transportes);
    ~TestDatabase();

    db::Connection& connection() { return connection_; }
    const db::ConnectionParams& params() const { return params_; }
    QString path() const { return params_.path; }
    QString dir() const { return dir_.path(); }

    // Path of the assembled master script of a database kind.
    static QString masterScript(Kind kind);

private:
    QTemporaryDir dir_;
    db::ConnectionParams params_;
    db::Connection connection_;
};

} // namespace testsupport
