/*
 * Prints goods-in and goods-out notes, combined in one batch or one by one with a progress window.
 * ImprimeAlbaranes turns the requested notes into key lists and passes them to imprimeLote, which
 * reads notes, lines and format in one transaction, sets recipient, copies and export name, and
 * prints. A failed batch is reported and the next one still runs; the result counts batches, so a
 * combined run gives 1 at most. Notes are found by their key as text, so claveTexto and the SQL of
 * both statements must build it alike.
 */
#include "logistics/ImpresionAlbaranes.h"

#include <QDir>
#include <cmath>
#include <QLocale>

#include "base/Excepciones.h"
#include "base/UtilidadesTextos.h"
#include "core/Empresa.h"
#include "core/IDialogs.h"
#include "core/Mensajes.h"
#include "core/ModulosDatos.h"
#include "db/Query.h"
#include "db/RecordSet.h"
#include "db/Transaction.h"
#include "base/Reloj.h"

namespace logistics {

namespace {

bool esEntrada(TipoAlbaran t) { return t == TipoAlbaran::Entrada; }

// The customer's address for this kind of note: the database's choice among the customer's
// contacts and its own address (branch 0), in the customers' company.
QString DestinatarioAlbaran(db::Transaction& t, const TAjustesEmpresa& ajustes, int cliente, const QString& relacion)
{
    // The result is empty without a customer, and also when the procedure returns no row or a
    // null.
    if (cliente <= 0) return {};
    db::Query q(t, QStringLiteral("SELECT RESULT FROM CLIENTEEMAIL(:EMPRESA, :CLIENTE, 0, :TIPO)"));
    q.bind(QStringLiteral("EMPRESA"), ajustes.EmpresaClientesEmpresa > 0 ? ajustes.EmpresaClientesEmpresa : ajustes.EmpresaCodigo);
    q.bind(QStringLiteral("CLIENTE"), cliente).bind(QStringLiteral("TIPO"), relacion);
    q.execute();
    return q.next() && !q.field(0).isNull() ? q.field(0).asString() : QString();
}

// Same parts in the same order as the concatenation in the SQL: company 1, year 2024, series A and
// number 15 give 12024A15.
QString claveTexto(const TIdAlbaranLogistica& id)
{
    return QString::number(id.Empresa) + QString::number(id.Ano) + id.Serie + QString::number(id.Codigo);
}

// Prints one batch (the notes of the key list); throws EVelmora with the reason.
void imprimeLote(TipoAlbaran tipo, db::Connection& conexion, const TAjustesEmpresa& ajustes, const TPedidoAlbaranes& pedido,
                 const QString& lista, bool unaNota, QString& codigoImpreso)
{
    const bool entrada = esEntrada(tipo);
    const QString tabla = entrada ? QStringLiteral("LOGISTICAALBENTRADA") : QStringLiteral("LOGISTICAALBSALIDA");
    const QString sufijo = entrada ? QStringLiteral("ENTRADA") : QStringLiteral("SALIDA");
    const QString parametro = entrada ? QStringLiteral("LOGISTICAALBARANESENTRADASQL") : QStringLiteral("LOGISTICAALBARANESSALIDASQL");
    db::Transaction t(conexion, db::Isolation::ReadCommitted);
    db::RecordSet notas, lineas;
    notas.setSelectSql(QStringLiteral(
        "SELECT LAE.*, C.NOMBRE AS CLINOMBRE, C.EMAIL AS CLIEMAIL, C.RAZONSOCIAL AS CLIRAZONSOCIAL FROM %1 LAE "
        "LEFT JOIN CLIENTES C ON C.EMPRESA = :EMPRESACLIENTES AND C.CODIGO = LAE.CLIENTECODIGO "
        "WHERE LAE.EMPRESA = :EMPRESA AND (LAE.EMPRESA || LAE.ANO || LAE.SERIE || LAE.CODIGO) IN "
        "(SELECT RESULT FROM SPLITSTRING(:%2)) ORDER BY LAE.ANO, LAE.SERIE, LAE.CODIGO").arg(tabla, parametro));
    notas.setParam(QStringLiteral("EMPRESA"), ajustes.EmpresaCodigo);
    notas.setParam(QStringLiteral("EMPRESACLIENTES"), ajustes.EmpresaClientesEmpresa > 0 ? ajustes.EmpresaClientesEmpresa : ajustes.EmpresaCodigo);
    notas.setParam(parametro, lista);
    notas.open(t);
    // Notes that no longer exist are passed over; the batch fails when none is left. Of three
    // combined notes with one deleted, two are printed.
    if (notas.rowCount() == 0) throw EVelmora(QStringLiteral("El albarán ya no existe."));
    const int ano = notas.value(QStringLiteral("ANO")).toInt();
    const QString serie = notas.value(QStringLiteral("SERIE")).toString();
    const int codigo = notas.value(QStringLiteral("CODIGO")).toInt();
    // Set as soon as the note is read, before the later steps that can throw, so that the caller's
    // error message can name it.
    if (unaNota)
        codigoImpreso = FormatoCodigoFactura(ano, serie, codigo, ajustes.EmpresaFormatoFacturaPos1, ajustes.EmpresaFormatoFacturaPos2,
                                             ajustes.EmpresaFormatoFacturaPos3, ajustes.EmpresaFormatoFacturaSeparador1,
                                             ajustes.EmpresaFormatoFacturaSeparador2, ajustes.EmpresaFacCodigoDigitosEjercicio,
                                             ajustes.EmpresaFacCodigoDigitosNumero);
    // Every line of the batch's notes; the templates follow their note through the link. A
    // goods-out line brings the description, weight, area and volume of the goods-in line it
    // takes out: the note's price applies to them.
    const QString entradaTomada = entrada ? QString()
        : QStringLiteral(", E.DESCRIPCION, E.PESO, E.M2, E.VOLUMEN");
    const QString joinEntrada = entrada ? QString()
        : QStringLiteral(" LEFT JOIN LOGISTICAALBENTRADALINEAS E ON E.EMPRESA = L.EMPRESA AND E.CODIGO = L.CODIGOLINEAENTRADA");
    // The suffix turns L.ANO, L.SERIE and L.CODIGO into the columns that name the note, such as
    // L.CODIGOSALIDA; the plain L.CODIGO at the end of the order is the line's own code.
    lineas.setSelectSql(QStringLiteral(
        "SELECT L.*%4 FROM %1LINEAS L JOIN %1 LAE ON LAE.EMPRESA = L.EMPRESA AND LAE.ANO = L.ANO%2 AND "
        "LAE.SERIE = L.SERIE%2 AND LAE.CODIGO = L.CODIGO%2%5 WHERE LAE.EMPRESA = :EMPRESA AND "
        "(LAE.EMPRESA || LAE.ANO || LAE.SERIE || LAE.CODIGO) IN (SELECT RESULT FROM SPLITSTRING(:%3)) "
        "ORDER BY L.ANO%2, L.SERIE%2, L.CODIGO%2, L.ORDEN, L.CODIGO").arg(tabla, sufijo, parametro, entradaTomada, joinEntrada));
    lineas.setParam(QStringLiteral("EMPRESA"), ajustes.EmpresaCodigo);
    lineas.setParam(parametro, lista);
    lineas.open(t);
    // Tested for the batch as a whole: a note without lines does not stop a combined batch in
    // which another has some.
    if (lineas.rowCount() == 0)
        throw EVelmora(entrada ? QStringLiteral("No existen líneas imprimibles en este albarán de entrada.")
                               : QStringLiteral("No existen líneas imprimibles en este albarán de Salida."));

    // The format: the one asked for, else the kind's default.
    int modelo = pedido.modelo;
    QString ruta;
    int copiasModelo = 1;
    {
        // A format asked for by code is taken even if it is deactivated or not a default.
        // Otherwise the active default of this kind with the lowest code is used.
        db::Query q(t, modelo >= 1
            ? QStringLiteral("SELECT CODIGO, RUTA, COPIAS FROM INFORMESIMPRESION WHERE EMPRESA = :EMPRESA AND CODIGO = :CODIGO")
            : QStringLiteral("SELECT CODIGO, RUTA, COPIAS FROM INFORMESIMPRESION WHERE EMPRESA = :EMPRESA AND TIPO = :TIPO AND "
                             "PORDEFECTO = 1 AND COALESCE(DESACTIVADO, 0) = 0 ORDER BY CODIGO"));
        q.bind(QStringLiteral("EMPRESA"), ajustes.EmpresaCodigo);
        if (modelo >= 1) q.bind(QStringLiteral("CODIGO"), modelo);
        else q.bind(QStringLiteral("TIPO"), TipoInformeFormato(tipo));
        q.execute();
        if (!q.next())
            throw EVelmora(entrada ? QStringLiteral("No existe un formato de albarán de entrada configurado.")
                                   : QStringLiteral("No existe un formato de albarán de Salida configurado."));
        ruta = q["RUTA"].asString();
        copiasModelo = q["COPIAS"].isNull() ? 1 : q["COPIAS"].asInt();
    }

    TVelMultiprint impresora;
    impresora.SetConnection(&conexion);
    impresora.TablaOrigen = entrada ? QStringLiteral("logisticaalbentrada") : QStringLiteral("logisticaalbSalida");
    // The key and the customer are those of the first note by year, series and number, in a
    // combined batch too.
    impresora.TablaPk1 = QString::number(ajustes.EmpresaCodigo);
    impresora.TablaPk2 = QString::number(ano);
    impresora.TablaPk3 = serie;
    impresora.TablaPk4 = QString::number(codigo);
    impresora.CliCodigo = notas.value(QStringLiteral("CLIENTECODIGO")).toInt();
    impresora.EmailConfig = ajustes.EmailConfigGeneral;
    impresora.EmailSystem = emailSystemFromTipoEnvio(ajustes.EmailConfigGeneral.EmailTipoEnvio);
    impresora.EmailBody.clear();
    impresora.ContactSearchDefault = QStringLiteral("clientes");
    // TablaOrigen also serves as the kind of contact to look for, so it and CliCodigo must be set
    // before this call.
    impresora.EmailTo = DestinatarioAlbaran(t, ajustes, impresora.CliCodigo, impresora.TablaOrigen);
    // The request goes first, then the format's copies, and at least one: with 0 requested, a
    // format with 3 prints 3 and a format with 0 prints 1.
    impresora.Copies = pedido.copias > 0 ? pedido.copias : std::max(1, copiasModelo);
    impresora.OutputPrinter = pedido.salida;
    impresora.Empresa = ajustes.EmpresaCodigo;
    // The record sets are handed over by address, so they have to stay alive until Print returns;
    // the commit comes after it.
    impresora.SetDataset(entrada ? QStringLiteral("frxdbLogisiticaAlbEntrada") : QStringLiteral("frxdbLogisiticaAlbSalida"), &notas);
    impresora.SetDataset(entrada ? QStringLiteral("frxdbLogisiticaAlbEntradaLineas") : QStringLiteral("frxdbLogisiticaAlbSalidaLineas"), &lineas);
    QString nombre = pedido.nombreExportacion;
    if (nombre.isEmpty())
        nombre = unaNota ? NombreExportacionAlbaran(tipo, codigoImpreso, notas.value(QStringLiteral("CLIRAZONSOCIAL")).toString())
                         : NombreExportacionAlbaran(tipo, QString(), QString());
    QString carpeta = pedido.carpetaExportacion.isEmpty() ? DirectorioTemporal() : pedido.carpetaExportacion;
    if (!carpeta.endsWith(QLatin1Char('/'))) carpeta += QLatin1Char('/');
    impresora.ExportFilepath = carpeta;
    // The business name and the separators of the note's number can hold characters a file name
    // does not admit, so the finished name is converted as a whole.
    impresora.SetExportFilename(NombreFicheroValido(nombre));
    impresora.SetReportFile(ruta);
    impresora.Print();
    t.commit();
}

} // namespace

// Matched with TIPO in INFORMESIMPRESION to find the default format when the request names none.
int TipoInformeFormato(TipoAlbaran tipo) { return esEntrada(tipo) ? 49 : 51; }
int TipoInformeListado(TipoAlbaran tipo) { return esEntrada(tipo) ? 50 : 52; }

QString NombreExportacionAlbaran(TipoAlbaran tipo, const QString& codigoCompleto, const QString& razonSocial)
{
    // Without a note number, as in a combined batch, the name carries today's date in the short
    // form of the default locale.
    if (codigoCompleto.isEmpty())
        return (esEntrada(tipo) ? QStringLiteral("AlbaranEntrada_") : QStringLiteral("AlbaranSalida_")) +
               QLocale().toString(reloj::hoy(), QLocale::ShortFormat) + QStringLiteral(".pdf");
    return codigoCompleto + QStringLiteral(" - ") + razonSocial + QStringLiteral(".pdf");
}

int ImprimeAlbaranes(TipoAlbaran tipo, db::Connection& conexion, const TAjustesEmpresa& ajustes, const TPedidoAlbaranes& pedido)
{
    const QString error = esEntrada(tipo) ? QStringLiteral("Ha ocurrido un error imprimiendo el albarán de entrada ")
                                          : QStringLiteral("Ha ocurrido un error imprimiendo el albarán de Salida ");
    int impresos = 0;
    const auto lote = [&](const QString& lista, bool unaNota) {
        // Declared outside the try so that the message can use it; it stays empty in a combined
        // batch or when the failure comes before the note is read.
        QString codigo;
        try {
            imprimeLote(tipo, conexion, ajustes, pedido, lista, unaNota, codigo);
            ++impresos;
        } catch (const std::exception& e) {
            // EVelmora carries its text as a QString; the text of other exceptions is read as
            // UTF-8.
            const QString motivo = dynamic_cast<const EVelmora*>(&e) ? static_cast<const EVelmora&>(e).message()
                                                                   : QString::fromUtf8(e.what());
            MensajeError(error + codigo + QStringLiteral(".\r\n") + motivo, true);
        }
    };
    if (pedido.albaranes.isEmpty()) return 0;
    if (pedido.combinar) {
        // The leading 0 lets the keys be appended with a comma before them, as in
        // 0,12024A15,12024A16. It matches no note, because a key has at least company, year and
        // number.
        QString lista = QStringLiteral("0");
        for (const auto& id : pedido.albaranes) lista += QLatin1Char(',') + claveTexto(id);
        lote(lista, false);
        return impresos;
    }
    const int n = int(pedido.albaranes.size());
    Dialogos().progressBegin(esEntrada(tipo) ? QStringLiteral("Opciones imprimir logística albarán entrada")
                                             : QStringLiteral("Opciones imprimir logística albarán salida"), 100);
    for (int i = 0; i < n; ++i) {
        // The share already printed, rounded: 0, 33 and 67 % for three notes.
        Dialogos().progressStep(int(std::lround(i * 100.0 / n)), QStringLiteral("Imprimiendo %1 de %2").arg(i + 1).arg(n));
        // A note without a positive number is printed under the dated export name, and an error
        // message does not name it.
        lote(claveTexto(pedido.albaranes[i]), pedido.albaranes[i].Codigo > 0);
    }
    // Printing errors are caught inside lote, so the progress window is closed after a failed note
    // as well.
    Dialogos().progressEnd();
    return impresos;
}

} // namespace logistics
