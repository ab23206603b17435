#pragma once
// Reads the metadata of a database from its system tables and writes the DDL script that turns
// one schema into another: domains, sequences, exceptions, tables and columns (types, defaults,
// nullability), keys, foreign keys, checks, indices, views, procedures, triggers and
// descriptions. Tables of the target that the source lacks are dropped ("DROP TABLE"); columns
// the source lacks are kept (their data stays), and the order of columns is not changed.
#include <QMap>
#include <QString>
#include <QStringList>

namespace db {

class Connection;

struct SchemaColumn {
    QString name;
    QString type;        // "VARCHAR(20) CHARACTER SET UTF8", or the domain's name
    QString defaultSource;
    QString computedSource;
    bool notNull = false;
    QString description;
};

struct SchemaTable {
    QString name;
    QList<SchemaColumn> columns;
    QString description;
    const SchemaColumn* column(const QString& name) const;
};

struct SchemaObject {
    QString name;
    QString table;   // owner table (constraints, indices, triggers)
    QString ddl;     // complete statement that creates it (without terminator)
    int order = 0;   // creation order in its database
};

struct Schema {
    QString engineVersion;
    QMap<QString, SchemaObject> domains;
    QMap<QString, SchemaObject> sequences;
    QMap<QString, SchemaObject> exceptions;
    QMap<QString, SchemaTable> tables;
    // Keyed by what they are (kind, table, columns...), since generated names differ per database.
    QMap<QString, SchemaObject> constraints;
    QMap<QString, SchemaObject> indices;
    QMap<QString, SchemaObject> views;
    QMap<QString, SchemaObject> procedures;
    QMap<QString, SchemaObject> procedureStubs;
    QMap<QString, SchemaObject> triggers;

    static Schema read(Connection& connection);
};

// The statements (each ending in ";" or, for PSQL, in SET TERM blocks) that make `live` like
// `master`, as script lines. The first lines are the usual header (server version, dialect,
// connect, autoddl).
QStringList schemaDifference(const Schema& master, const Schema& live);

} // namespace db
