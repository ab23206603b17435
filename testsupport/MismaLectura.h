#pragma once
// A list read another way holds the same rows: each column of the statement read before, by
// name, with the same type, size, value and null.
#include <gtest/gtest.h>

#include <QString>
#include <QVariantList>
#include <vector>

#include "db/Connection.h"
#include "db/RecordSet.h"
#include "db/SameValue.h"

namespace testsupport {

// Opens `antes` on `sql` (the statement `r` read, written another way) with the values `r` read
// with, and reads it whole.
inline void leeComo(db::RecordSet& antes, const QString& sql, const db::RecordSet& r, db::Connection& conexion)
{
    antes.setSelectSql(sql);
    const QVariantMap parametros = r.readParameters();
    for (auto it = parametros.begin(); it != parametros.end(); ++it) antes.setParam(it.key(), it.value());
    antes.open(conexion);
    antes.fetchAll();
}

// Row `filaAntes` of `antes` and row `fila` of `r` hold the same in every column of `antes`;
// `rotulo` names the row in each failure.
inline void esperaMismaFila(const db::RecordSet& antes, int filaAntes, const db::RecordSet& r, int fila, const QString& rotulo)
{
    for (int c = 0; c < antes.fieldCount(); ++c) {
        const QString campo = antes.fieldDef(c).name;
        const int i = r.fieldIndex(campo);
        ASSERT_GE(i, 0) << campo.toStdString();
        EXPECT_EQ(r.fieldDef(i).type, antes.fieldDef(c).type) << campo.toStdString();
        EXPECT_EQ(r.fieldDef(i).size, antes.fieldDef(c).size) << campo.toStdString();
        const QVariant a = antes.valueAt(filaAntes, c), b = r.valueAt(fila, i);
        EXPECT_TRUE(db::sameValue(a, b) && a.isNull() == b.isNull() && a.metaType() == b.metaType())
            << rotulo.toStdString() << " " << campo.toStdString() << ": " << a.toString().toStdString() << " / "
            << b.toString().toStdString();
    }
}

// Every value of every row of a set, in its order.
inline std::vector<QVariantList> filasDe(const db::RecordSet& r)
{
    std::vector<QVariantList> out;
    out.reserve(size_t(r.rowCount()));
    for (int i = 0; i < r.rowCount(); ++i) {
        QVariantList fila;
        for (int f = 0; f < r.fieldCount(); ++f) fila << r.valueAt(i, f);
        out.push_back(fila);
    }
    return out;
}

// `r` holds the rows `filas` (filasDe of the same set read another way), value by value.
inline void esperaMismasFilas(const std::vector<QVariantList>& filas, const db::RecordSet& r)
{
    ASSERT_EQ(int(filas.size()), r.rowCount());
    for (int i = 0; i < r.rowCount(); ++i)
        for (int f = 0; f < r.fieldCount(); ++f) {
            const QVariant& x = filas[size_t(i)].value(f);
            const QVariant y = r.valueAt(i, f);
            ASSERT_TRUE(x.metaType() == y.metaType() && db::sameValue(x, y) && x.isNull() == y.isNull())
                << i << " " << r.fieldDef(f).name.toStdString() << ": " << x.toString().toStdString() << " / "
                << y.toString().toStdString();
        }
}

// Reads `r` again on through its cursor (no pieces side by side), `lote` rows a round, and expects
// the rows `filas` it held.
inline void esperaIgualLeidaSeguida(const std::vector<QVariantList>& filas, db::RecordSet& r, int lote = 200)
{
    r.setReadPieces({});
    r.refresh();
    while (r.canFetchMore()) r.fetchMore(lote);
    esperaMismasFilas(filas, r);
}

} // namespace testsupport
