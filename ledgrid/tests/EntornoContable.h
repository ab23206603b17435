/*
 * Sets up everything a ledger test needs while one object is being constructed. The constructor
 * points the configuration folder at a temporary directory, writes the connection settings there,
 * fills the tables and finally writes the link file. Tests then add rows with ejecuta and
 * subcuenta and read them with valor over the connection of db_, while general() gives them a
 * separate module. The configuration folder is set through a free function and not kept in the
 * object, so with two environments alive the one built last decides it.
 */
#pragma once
// A real accounting database with one company (EMP1, year 2024, breakdown level 9), a
// configuration folder whose Abacor.ini points at it, and helpers to write the link file.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "platform/Settings.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "ledgrid/DModEmpresas.h"
#include "ledgrid/DModGeneral.h"
#include "ledgrid/GeneralConexion.h"
#include "testsupport/TestDatabase.h"

class EntornoContable {
public:
    EntornoContable() : db_(testsupport::TestDatabase::Contabilidad)
    {
        // Comes before any configuration file is written, so the program looks in the temporary
        // folder and not in a real one.
        EstableceCarpetaConfiguracion(etc_.path());
        // The accounting login of the test database (through the test server, when there is one).
        const db::ConnectionParams& p = db_.params();
        // The four values go into one arg() call, so a percent sign in a path or password is not
        // taken for a marker. A password is stored protected, under a secret name built from the
        // same section and key as its entry; an empty one stays empty.
        escribe(QStringLiteral("Abacor.ini"),
                QStringLiteral("[Ficheros]\nServidor=%1\nFichero=%2\nUsuario=%3\nContraseña=%4\n")
                    .arg(p.server, p.path, p.user,
                         p.password.isEmpty() ? QString() : SecretosConfiguracion().protect(p.password, platform::SettingsStore::secretName(QStringLiteral("Ficheros"), QStringLiteral("Contraseña")))));
        ejecuta(QStringLiteral("INSERT INTO EMPRESAS (CODEMPRESA, NOMBRE) VALUES ('EMP1', 'Transportes Ejemplo S.L.')"));
        ejecuta(QStringLiteral("INSERT INTO EJERCICIOS (CODEMPRESA, EJERCICIO, CERRADO, NIVELDESGLOSE) VALUES ('EMP1', 2024, 0, 9)"));
        // TIPOOPIVAR and TIPOOPIVAS are the default types given here. Tests count on the others
        // being unset, as they do on the missing purchase sub-accounts.
        ejecuta(QStringLiteral("INSERT INTO CONFIGURACION (CODEMPRESA, TIPOASIENTO, DECIMALES, TIPOOPIVAR, TIPOOPIVAS, "
                               "SUBCTAVENTASGEN, SUBCTAVENTASINT, SUBCTAIRPFPROFESIONALES) "
                               "VALUES ('EMP1', 'Clásico', 2, 'GEN', 'GEN', '705000000', '705000001', '473000001')"));
        subcuenta("430000001", "Cliente Uno", "1");
        subcuenta("430000123", "Cliente 123", "123");
        subcuenta("400000001", "Proveedor Uno", "1");
        subcuenta("400000002", "Proveedor Dos", "2");
        subcuenta("700000000", "Ventas");
        subcuenta("705000000", "Prestaciones de servicios");
        subcuenta("600000000", "Compras");
        subcuenta("473000001", "Retenciones profesionales");
        // Inserted directly because subcuenta() does not fill UTILIDAD or the percentage.
        ejecuta(QStringLiteral("INSERT INTO SUBCUENTAS (CODEMPRESA, EJERCICIO, CODIGO, DESCRIPCION, UTILIDAD, CALCPORCENTAJE, PORCENTAJE) "
                               "VALUES ('EMP1', 2024, '477000021', 'IVA repercutido 21%', 'IVAR', 1, 21)"));
        ejecuta(QStringLiteral("INSERT INTO SUBCUENTAS (CODEMPRESA, EJERCICIO, CODIGO, DESCRIPCION, UTILIDAD, CALCPORCENTAJE, PORCENTAJE) "
                               "VALUES ('EMP1', 2024, '472000021', 'IVA soportado 21%', 'IVAS', 1, 21)"));
        enlace(QStringLiteral("[Config]\nEnlace=0\n[SQLModificaAsiento FC]\nClave=Serie;Ano;Numero\n"));
    }

    QString carpeta() const { return etc_.path(); }
    db::Connection& conexion() { return db_.connection(); }
    const db::ConnectionParams& parametros() const { return db_.params(); }

    void escribe(const QString& nombre, const QString& texto) const
    {
        // Truncate makes each call replace the whole file. The text is written as UTF-8, which
        // matters for the key "Contraseña", and the file is closed when f goes out of scope.
        QFile f(QDir(etc_.path()).filePath(nombre));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(texto.toUtf8());
    }
    // The link file is named after the company code, so this one belongs to EMP1.
    void enlace(const QString& texto) const { escribe(QStringLiteral("EMP1.ini"), texto); }

    void ejecuta(const QString& sql) { db_.connection().executeImmediate(sql); }
    // Adds a sub-account to EMP1 in 2024. A null enlace is stored as SQL NULL and not as an empty
    // text. The values are bound, so a description may contain quotes.
    void subcuenta(const char* codigo, const char* descripcion, const char* enlace = nullptr)
    {
        db::Transaction t(db_.connection());
        db::Query q(t, QStringLiteral("INSERT INTO SUBCUENTAS (CODEMPRESA, EJERCICIO, CODIGO, DESCRIPCION, CODIGOENLACE) "
                                      "VALUES ('EMP1', 2024, :C, :D, :E)"));
        q.bind(QStringLiteral("C"), QString::fromLatin1(codigo)).bind(QStringLiteral("D"), QString::fromUtf8(descripcion))
            .bind(QStringLiteral("E"), enlace ? db::Value(QString::fromLatin1(enlace)) : db::Value(db::Null{}))
            .execute();
        // The commit makes the row visible to modules that work on a connection of their own.
        t.commit();
    }
    // Returns the first column of the first row, or an invalid QVariant when the query gives no
    // rows.
    QVariant valor(const QString& sql)
    {
        db::Transaction t(db_.connection());
        db::Query q(t, sql);
        q.execute();
        return q.next() ? q.field(0).asVariant() : QVariant();
    }

    // A connection module of its own, on company EMP1 and year 2024.
    std::unique_ptr<TDMGeneral> general()
    {
        // Built from the parameters and not from the open connection, so the module does not share
        // transactions with conexion().
        auto g = std::make_unique<TDMGeneral>(db_.params());
        // The temporary TDMEmpresas can go at once, because the context it fills is kept in g. If
        // the selection fails, its exception reaches the caller and g is released.
        TDMEmpresas(*g).CambiaEmpresa(QStringLiteral("EMP1"), QStringLiteral("2024"));
        return g;
    }

private:
    // Declared before db_, so the folder is created first and removed last.
    QTemporaryDir etc_;
    testsupport::TestDatabase db_;
};
