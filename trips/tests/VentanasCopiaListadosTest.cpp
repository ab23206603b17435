// The copy options window and the listings window on the offscreen platform over a real
// database.
#include "trips/tests/PruebaViajes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include "output/tests/ReportTestData.h"
#include "trips/ui/ViajeOpcionCopia.h"
#include "trips/ui/ViajeOpcionesListados.h"
#include "base/Reloj.h"

namespace {

// Each test opens a window over one small set of rows, fills its widgets, and checks the widgets,
// the dialogs shown or the rows written. Codes do not overlap between tables (customers 7 to 9,
// carriers 3 to 6, vehicles from 11, drivers from 21, trips 42 and 44), so a value taken from the
// wrong list cannot match by chance.
class VentanasCopia : public PruebaViajes {
protected:
    void SetUp() override
    {
        // Must run first: the UPDATE below changes the row of company 1, and without that row it
        // would silently do nothing.
        PruebaViajes::SetUp();
        // The tax number is the NIF of customer 7, the one expected to tick both boxes in the
        // rules test. The own carrier, 3, is set here and in the company row, and the two have to
        // agree.
        ajusta([](TAjustesEmpresa& e) {
            e.EmpresaCIF = QStringLiteral("B12345678");
            e.EmpresaTransportistaPropietario = 3;
        });
        exec("UPDATE EMPRESAS SET TRANSPORTISTAPROPIO = 3 WHERE CODIGO = 1");
        exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, RAZONSOCIAL, NIF) VALUES (1, 7, 'Propia', 'Principal SL', 'B12345678')");
        exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, RAZONSOCIAL, NIF) VALUES (1, 8, 'Otro', 'Otro SA', 'A00000000')");
        exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, RAZONSOCIAL, NIF) VALUES (2, 9, 'De la otra', 'De la otra SL', 'B99')");
        exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 3, 'Flota propia')");
        // The collaborator flag is what puts vehicle 12 in the own carrier's list, while vehicle
        // 13, of the unflagged carrier 6, stays out.
        exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE, COLABORADOR) VALUES (1, 5, 'Colaborador', 1)");
        exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE) VALUES (1, 6, 'Ajeno')");
        exec("INSERT INTO VEHICULOS (EMPRESA, CODIGO, MATRICULA, TIPO, CODTRANSPORTISTA) VALUES (1, 11, '1111AAA', 'Tractora', 3)");
        exec("INSERT INTO VEHICULOS (EMPRESA, CODIGO, MATRICULA, TIPO, CODTRANSPORTISTA) VALUES (1, 12, '2222BBB', 'Tractora', 5)");
        exec("INSERT INTO VEHICULOS (EMPRESA, CODIGO, MATRICULA, TIPO, CODTRANSPORTISTA) VALUES (1, 13, '3333CCC', 'Tractora', 6)");
        exec("INSERT INTO CONDUCTORES (EMPRESA, CODIGO, NOMBRE, CODTRANSPORTISTA, VEHICULO) VALUES (1, 21, 'Con camión', 3, 11)");
        exec("INSERT INTO CONDUCTORES (EMPRESA, CODIGO, NOMBRE, CODTRANSPORTISTA, VEHICULO) VALUES (1, 22, 'Sin camión', 3, 0)");
        exec("INSERT INTO CONDUCTORES (EMPRESA, CODIGO, NOMBRE, CODTRANSPORTISTA) VALUES (1, 23, 'Del ajeno', 6)");
        // Trips 42 and 44 exist but 43 does not. The failing copy and the range of the listing
        // both depend on that gap.
        exec("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, CODCLIENTE, FECHAESTIMADACARGA) VALUES (1, 2023, 42, 8, '2023-05-04 10:00:00')");
        exec("INSERT INTO VIAJES (EMPRESA, ANO, CODIGO, CODCLIENTE) VALUES (1, 2023, 44, 8)");
    }
    // Leaves out blank entries, so an empty result can still mean a combo with a blank row.
    static QStringList textos(const QComboBox* cb)
    {
        QStringList r;
        for (int i = 0; i < cb->count(); ++i)
            if (!cb->itemText(i).isEmpty()) r << cb->itemText(i);
        return r;
    }
    // A text that is not found gives index -1, which clears the selection instead of failing here.
    // Setting the index from code does not emit activated, so the tests call the matching rule
    // method themselves.
    static void elige(QComboBox* cb, const char* texto) { cb->setCurrentIndex(cb->findText(QString::fromUtf8(texto))); }
    // Covers the whole test so far, since the list is not cleared between steps.
    QStringList mostrados() const
    {
        QStringList t;
        for (const auto& s : dialogs.shown) t << s.text;
        return t;
    }
};

// The number of trips decides the caption and whether the original loading date is kept. Neither
// window is shown, which is enough for enabled and checked states but would not be for visibility.
TEST_F(VentanasCopia, TextoDeUnViajeYDeVarios)
{
    TDMViajes dm(sesion);
    TfrmViajeOpcionCopia uno(dm);
    uno.Viajes = {TIdViaje{2023, 42}};
    uno.CopiarViaje();
    EXPECT_EQ(uno.windowTitle(), QStringLiteral("Copia de transporte"));
    // The trip number is padded to five digits: 42 becomes 00042.
    EXPECT_EQ(uno.lblCopias->text(), QStringLiteral("copia(s) del viaje 2023/00042"));
    EXPECT_FALSE(uno.chkFechaCargaOriginal->isChecked());
    EXPECT_TRUE(uno.dtpFechaCarga->isEnabled());
    EXPECT_EQ(uno.dbedtEmpresa->currentText(), QStringLiteral("Principal"));

    TfrmViajeOpcionCopia varios(dm);
    varios.Viajes = {TIdViaje{2023, 42}, TIdViaje{2023, 44}};
    varios.CopiarViaje();
    EXPECT_EQ(varios.lblCopias->text(), QStringLiteral("copia(s) de los viajes seleccionados"));
    EXPECT_TRUE(varios.chkFechaCargaOriginal->isChecked());
    EXPECT_FALSE(varios.dtpFechaCarga->isEnabled());
    EXPECT_FALSE(varios.edtHoraCarga->isEnabled());
    // The box starts ticked, so this click unticks it and gives the date fields back.
    varios.chkFechaCargaOriginal->click();
    EXPECT_TRUE(varios.dtpFechaCarga->isEnabled());
    EXPECT_TRUE(varios.edtFechaDescarga->isEnabled());
}

// The steps build on each other: the customer, carrier and driver left selected by one block are
// what the parameters check reads later.
TEST_F(VentanasCopia, ReglasDeClienteTransportistaYConductor)
{
    TDMViajes dm(sesion);
    TfrmViajeOpcionCopia w(dm);
    w.Viajes = {TIdViaje{2023, 42}};
    w.CopiarViaje();
    w.show();
    // Customer 9 belongs to company 2 and is left out. The order is by name, as 'Otro SA' has the
    // higher code.
    EXPECT_EQ(textos(w.dbedtCliente), (QStringList{QStringLiteral("Otro SA"), QStringLiteral("Principal SL")}));
    EXPECT_EQ(textos(w.dbedtConductor).size(), 3);   // no carrier: every driver
    EXPECT_TRUE(textos(w.dbcbVEHICULO).isEmpty());

    // The company itself as customer ticks both boxes; another customer unticks them.
    elige(w.dbedtCliente, "Principal SL");
    w.ReglaCliente();
    EXPECT_TRUE(w.chkCodigoToReferencia->isChecked());
    EXPECT_TRUE(w.chkPrecioTransportistaToPrecioCliente->isChecked());
    elige(w.dbedtCliente, "Otro SA");
    w.ReglaCliente();
    EXPECT_FALSE(w.chkCodigoToReferencia->isChecked());
    EXPECT_FALSE(w.chkPrecioTransportistaToPrecioCliente->isChecked());

    // The own carrier lists its vehicles and the collaborators'.
    elige(w.dbedtTransportista, "Flota propia");
    w.ReglaTransportista();
    EXPECT_EQ(textos(w.dbcbVEHICULO), (QStringList{QStringLiteral("1111AAA"), QStringLiteral("2222BBB")}));
    EXPECT_EQ(textos(w.dbedtConductor), (QStringList{QStringLiteral("Con camión"), QStringLiteral("Sin camión")}));
    // A driver brings his truck; one without a truck keeps the one chosen.
    elige(w.dbedtConductor, "Con camión");
    w.ReglaConductor();
    EXPECT_EQ(w.dbcbVEHICULO->currentText(), QStringLiteral("1111AAA"));
    elige(w.dbedtConductor, "Sin camión");
    w.ReglaConductor();
    EXPECT_EQ(w.dbcbVEHICULO->currentText(), QStringLiteral("1111AAA"));
    // Reads the state left by the steps above. The vehicle is the code 11, not the plate, and it
    // stays although driver 22 has none; customer 8 comes from the last customer choice.
    const TParametrosCopiaViaje p = w.Parametros(w.Viajes.first());
    EXPECT_EQ(p.Transportista, 3);
    EXPECT_EQ(p.Conductor, 22);
    EXPECT_EQ(p.MatriculaCodigo, 11);
    EXPECT_EQ(p.Cliente, 8);
    EXPECT_EQ(p.EmpresaDestino, 1);

    // Back to no carrier: every driver, no vehicles.
    w.dbedtTransportista->setCurrentIndex(0);
    w.ReglaTransportista();
    EXPECT_EQ(textos(w.dbedtConductor).size(), 3);
    EXPECT_TRUE(textos(w.dbcbVEHICULO).isEmpty());

    // Another company: its own customers.
    elige(w.dbedtEmpresa, "Otra");
    w.ReglaEmpresa();
    EXPECT_EQ(textos(w.dbedtCliente), QStringList{QStringLiteral("De la otra SL")});
}

// The trips are copied in list order: 42 succeeds, 43 does not exist and stops the run, and 44 is
// not reached.
TEST_F(VentanasCopia, UnViajeQueFallaDetieneLaCopiaYLaVentanaSigueAbierta)
{
    TDMViajes dm(sesion);
    TfrmViajeOpcionCopia w(dm);
    w.Viajes = {TIdViaje{2023, 42}, TIdViaje{2023, 43}, TIdViaje{2023, 44}};
    w.CopiarViaje();
    w.show();
    w.seCopias->setValue(2);
    w.Aceptar();
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(mostrados().contains(QStringLiteral("Proceso de copia terminado.")));
    // Had the run gone on to trip 44 there would be four new rows. The two already made are not
    // undone by the failure.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM VIAJES WHERE CODIGO > 44").toInt(), 2);   // the first trip's two copies
    // The two original trips plus the two copies.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM VIAJES WHERE ANO = 2023").toInt(), 4);    // kept their year

    // The same open window is used again with a valid list, so a failed run must leave it able to
    // copy.
    w.Viajes = {TIdViaje{2023, 44}};
    elige(w.dbedtEmpresa, "Otra");
    w.ReglaEmpresa();
    w.seCopias->setValue(1);
    w.Aceptar();
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(mostrados().contains(QStringLiteral("Proceso de copia terminado.")));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM VIAJES WHERE EMPRESA = 2").toInt(), 1);
}

TEST_F(VentanasCopia, ListadosMuestranLosControlesDelTipoYSacanElPdf)
{
    if (!reporttest::popplerAvailable()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    // Model 8 comes first both by code and by name, so selecting 'Viajes' shows that the default
    // flag decides.
    exec(QStringLiteral("INSERT INTO INFORMESIMPRESION (EMPRESA, CODIGO, NOMBRE, RUTA, TIPO, COPIAS, DESACTIVADO, PORDEFECTO) "
                        "VALUES (1, 9, 'Viajes', :R, 2, 1, 0, 1)"),
         {{"R", QStringLiteral(VELMORA_SOURCE_DIR "/templates/listado-viajes.vlr")}});
    exec("INSERT INTO INFORMESIMPRESION (EMPRESA, CODIGO, NOMBRE, RUTA, TIPO, COPIAS, DESACTIVADO) VALUES (1, 8, 'A otro', 'x.vlr', 2, 1, 0)");
    QTemporaryDir carpeta;
    ajusta([&carpeta](TAjustesEmpresa& e) { e.RDPRutaInicialGestor = carpeta.path(); });
    TfrmViajeOpcionesListados w(sesion);
    // Child widgets of a hidden window are not visible either, so the visibility checks below need
    // this.
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Listados de transportes"));
    EXPECT_EQ(w.cbbTipoListado->currentText(), QStringLiteral("Fechas"));
    EXPECT_EQ(w.cbInforme->currentText(), QStringLiteral("Viajes"));   // the default model
    EXPECT_TRUE(w.chkSinFecha->isChecked());
    EXPECT_EQ(w.dtpDesde->date(), reloj::hoy().addDays(-30));
    EXPECT_FALSE(w.edtAno->isVisible());

    w.cbbTipoListado->setCurrentText(QStringLiteral("Código"));
    EXPECT_TRUE(w.edtAno->isVisible());
    EXPECT_FALSE(w.dtpDesde->isVisible());
    // The range takes in trip 42 and stops just short of 44.
    w.edtCodigoDesde->setText(QStringLiteral("40"));
    w.edtCodigoHasta->setText(QStringLiteral("43"));
    w.edtAno->setText(QStringLiteral("2023"));
    w.Impresora().OutputPrinter = outPDF;
    w.Aceptar();
    EXPECT_TRUE(w.btnAceptar->isEnabled());
    const QString pdf = carpeta.filePath(QStringLiteral("Listado Viajes.pdf"));
    // Stops here if there is no file to read, and prints the dialogs shown, which may tell why.
    ASSERT_TRUE(QFileInfo::exists(pdf)) << mostrados().join(u'|').toStdString();
    const QString texto = reporttest::pdfText(pdf);
    EXPECT_TRUE(texto.contains(QStringLiteral("Viajes por CÓDIGO desde 40 a 43 del año 2023")));
    EXPECT_TRUE(texto.contains(QStringLiteral("2023/00042")));
    EXPECT_FALSE(texto.contains(QStringLiteral("2023/00044")));

    // A year that is not there: told, nothing printed, "Aceptar" back.
    QFile::remove(pdf);
    w.edtAno->clear();
    w.Aceptar();
    EXPECT_FALSE(QFileInfo::exists(pdf));
    EXPECT_TRUE(w.btnAceptar->isEnabled());
    // Counts the whole test, so the successful listing must not have shown any dialog.
    EXPECT_EQ(dialogs.shown.size(), 1);
}

} // namespace
