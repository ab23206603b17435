// The permission catalogue's rules reach every window through the kit: a window named in the
// catalogue gets its components hidden or disabled when shown, the open ones follow each login,
// and an action the window enables again later stays as the rule says.
#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "core/ContextoSesion.h"
#include "core/Seguridad.h"
#include "testsupport/TestDatabase.h"
#include "widgets/WindowPolicy.h"

using testsupport::TestDatabase;

namespace {

// A window as any list window builds it: a button and an action it enables by its own rules.
class Ventana : public QWidget {
public:
    explicit Ventana(const QString& nombre)
    {
        setObjectName(nombre);
        auto* l = new QVBoxLayout(this);
        boton = new QPushButton(QStringLiteral("Importes"), this);
        boton->setObjectName(QStringLiteral("btnImportes"));
        l->addWidget(boton);
        auto* barra = new QToolBar(this);
        accion = barra->addAction(QStringLiteral("&Nuevo"));
        accion->setObjectName(QStringLiteral("actNuevo"));
        l->addWidget(barra);
    }
    QPushButton* boton;
    QAction* accion;
};

class WindowPolicyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db::Connection& c = database.connection();
        testsupport::exec(c, QStringLiteral("INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Empresa 1')"));
        for (const char* u : {"ana", "luis"})
            testsupport::exec(c, QStringLiteral("INSERT INTO SEGURIDADUSERS (LOGINNAME, PASS, ENABLED) VALUES (:L, :P, 1)"),
                              {{"L", QString::fromLatin1(u)}, {"P", CifraClave(QStringLiteral("secreta"))}});
        testsupport::exec(c, QStringLiteral("INSERT INTO SEGURIDADUSERACCESS (EMPRESA, USERNAME, PERMISSION) VALUES (1, 'ana', 'VerImportes')"));
        testsupport::exec(c, QStringLiteral("INSERT INTO SEGURIDADUSERACCESS (EMPRESA, USERNAME, PERMISSION) VALUES (1, 'ana', 'Altas')"));
        testsupport::exec(c, QStringLiteral("INSERT INTO SEGURIDADPERMISSIONS (PERMISSION, ITEMS, ACTIONTYPE, FORMNAME) "
                                            "VALUES ('VerImportes', 'btnImportes', 1, 'frmPrueba')"));
        testsupport::exec(c, QStringLiteral("INSERT INTO SEGURIDADPERMISSIONS (PERMISSION, ITEMS, ACTIONTYPE, FORMNAME) "
                                            "VALUES ('Altas', 'actNuevo', 0, 'frmPrueba')"));
        TAjustesEmpresa empresa;
        empresa.EmpresaCodigo = 1;
        sesion.EstableceEmpresa(empresa);
        sesion.ModoSeguridad = TModoSeguridad::msInterno;
        seguridad = std::make_unique<TdmSeguridad>(sesion);
        ASSERT_TRUE(seguridad->Abre());
        seguridad->Instala();
        widgets::installWindowPolicy();
    }

    TestDatabase database{TestDatabase::Transportes};
    TContextoSesion sesion{database.connection(), database.connection()};
    std::unique_ptr<TdmSeguridad> seguridad;
};

} // namespace

TEST_F(WindowPolicyTest, AWindowNamedInTheCatalogueFollowsTheUsersPermissions)
{
    ASSERT_EQ(seguridad->Entra(QStringLiteral("luis"), QStringLiteral("secreta")), TResultadoLogin::Aceptado);
    Ventana w(QStringLiteral("frmPrueba"));
    Ventana otra(QStringLiteral("frmOtra"));
    w.show();
    otra.show();
    EXPECT_FALSE(w.boton->isVisible()) << "hidden without VerImportes";
    EXPECT_FALSE(w.accion->isEnabled()) << "disabled without Altas";
    EXPECT_TRUE(otra.boton->isVisible()) << "a window the catalogue does not name is left alone";
    EXPECT_TRUE(otra.accion->isEnabled());
    // The window enabling its action by its own rules does not undo the catalogue's.
    w.accion->setEnabled(true);
    EXPECT_FALSE(w.accion->isEnabled());
    w.boton->show();
    EXPECT_FALSE(w.boton->isVisible());

    // The open window follows the next login.
    ASSERT_EQ(seguridad->Entra(QStringLiteral("ana"), QStringLiteral("secreta")), TResultadoLogin::Aceptado);
    EXPECT_TRUE(w.boton->isVisible());
    EXPECT_TRUE(w.accion->isEnabled());
    w.accion->setEnabled(false);
    w.accion->setEnabled(true);
    EXPECT_TRUE(w.accion->isEnabled()) << "granted: the window's own state rules";

    ASSERT_EQ(seguridad->Entra(QStringLiteral("luis"), QStringLiteral("secreta")), TResultadoLogin::Aceptado);
    EXPECT_FALSE(w.boton->isVisible());
    EXPECT_FALSE(w.accion->isEnabled());

    // A window opened after the login gets the rules when first shown.
    Ventana nueva(QStringLiteral("frmPrueba"));
    nueva.show();
    EXPECT_FALSE(nueva.boton->isVisible());
    EXPECT_FALSE(nueva.accion->isEnabled());
}
