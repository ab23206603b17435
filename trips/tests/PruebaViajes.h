#pragma once
// A fresh database with company 1 and the session of the trips data module, for the tests of
// the module's rules, lookups and batch work.
#include <gtest/gtest.h>

#include <QDate>
#include <functional>

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/tests/ScriptedDialogs.h"
#include "testsupport/TestDatabase.h"
#include "trips/DModViajes.h"

class PruebaViajes : public ::testing::Test {
protected:
    void SetUp() override
    {
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')");
        exec("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (2, 'Otra')");
        empresa.EmpresaCodigo = 1;
        empresa.EmpresaClientesEmpresa = 1;
        empresa.TipoIVA = Currency::fromInt(21);
        empresa.TipoImpuesto = 1;
        empresa.EmpresaDecimalesCalculos = 2;
        empresa.DecCalculosIntermedios = 2;
        empresa.EmpresaViajeEstadoDefecto = -1;
        sesion.EstableceEmpresa(empresa);
    }
    void ajusta(const std::function<void(TAjustesEmpresa&)>& f)
    {
        f(empresa);
        sesion.EstableceEmpresa(empresa);
    }
    void exec(const QString& sql, const QVariantMap& p = {}) { testsupport::exec(database.connection(), sql, p); }
    void exec(const char* sql) { exec(QString::fromUtf8(sql)); }
    QVariant scalar(const QString& sql) { return testsupport::scalar(database.connection(), sql); }
    QVariant scalar(const char* sql) { return scalar(QString::fromUtf8(sql)); }

    static Currency dinero(const char* s) { return *Currency::parse(s); }
    static QVariant importe(const char* s) { return QVariant::fromValue(dinero(s)); }

    // The values of one column over every row of a set, as texts.
    static QStringList columna(db::RecordSet& r, const char* campo)
    {
        QStringList v;
        const int i = r.fieldIndex(QString::fromLatin1(campo));
        for (int f = 0; f < r.rowCount(); ++f) v << r.valueAt(f, i).toString().trimmed();
        return v;
    }

    // A line of the open trip with a sale amount.
    static void linea(TDMViajes& dm, const char* importeLinea)
    {
        dm.NuevaLinea();
        dm.Lineas().setValue(QStringLiteral("PRECIOUNITARIO"), 0);
        dm.Lineas().setValue(QStringLiteral("KILOMETROS"), importe("1"));
        dm.Lineas().setValue(QStringLiteral("IMPORTE"), importe(importeLinea));
        dm.Lineas().post();
    }

    testsupport::TestDatabase database;
    TContextoSesion sesion{database.connection(), database.connection()};
    ScriptedDialogs dialogs;
    TAjustesEmpresa empresa;
};
