/*
 * Gives each test a connected program on a filled demo database. SetUp redirects the user settings
 * folder before it installs the hooks, fills the database, connects dm, and then builds the
 * security, user settings and company objects on dm's context; loading company 1 comes last. Tests
 * derive from the class and work on these shared members.
 */
#pragma once
// The main program's own assembly (InstalaPrograma) on the demo company: connected, security
// installed, company 1 loaded, with a private user settings folder for the test.
#include <QByteArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

#include "apps/velmora/Programa.h"
#include "core/DModPrincipal.h"
#include "core/EmpresaActual.h"
#include "core/Seguridad.h"
#include "core/tests/ConfiguracionPrueba.h"
#include "core/tests/ScriptedDialogs.h"
#include "testsupport/DemoEmpresa.h"
#include "testsupport/TestDatabase.h"

class ProgramaDemo : public ::testing::Test {
protected:
    void SetUp() override
    {
        configuracionAnterior = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", cfg.path().toLocal8Bit());
        InstalaPrograma();
        testsupport::llenaDemo(database.connection(), 1, carpetas.path());
        TConfiguracionBD c = ConfiguracionPrueba(database.params());
        // A fatal failure in SetUp makes gtest skip the test body but still run TearDown.
        ASSERT_TRUE(dm.Conecta(c)) << dialogs.texts().join('|').toStdString();
        seguridad = std::make_unique<TdmSeguridad>(dm.Contexto());
        ASSERT_TRUE(seguridad->Abre());
        seguridad->Instala();
        perfil = std::make_unique<TdmSeguridadUserConfig>(dm.Contexto());
        empresa = std::make_unique<TEmpresaActual>(dm.Contexto());
        empresa->EstableceModulos(&dm, seguridad.get(), perfil.get());
        empresa->EmpresaCodigo = 1;
        ASSERT_TRUE(empresa->BuscarDatosEmpresa()) << empresa->UltimoError().toStdString();
    }
    void TearDown() override { qputenv("XDG_CONFIG_HOME", configuracionAnterior); }

    QTemporaryDir cfg;
    QTemporaryDir carpetas;
    QByteArray configuracionAnterior;
    testsupport::TestDatabase database{testsupport::TestDatabase::Transportes};
    ScriptedDialogs dialogs;
    TDMPrincipal dm;
    // Declared after dm, so the three objects built on its context are destroyed before it.
    std::unique_ptr<TdmSeguridad> seguridad;
    std::unique_ptr<TdmSeguridadUserConfig> perfil;
    std::unique_ptr<TEmpresaActual> empresa;
};
