/*
 * Turns an EDIFACT interchange into one block of Spanish text. InterpretarFicheroEDIOriginal lets
 * a TVelEDIFACT reader fill a local interchange from the file and passes it to
 * TextoIntercambioEDI, which can also be called with an interchange read elsewhere. That function
 * writes a heading line and then a block for each IFCSUM message, built from the small formatters
 * above it: empresa for a party, orden for an order, and fechaHora, peso and importe for single
 * values. None of the formatters keeps state, so the text depends only on what they are given.
 */
#include "portmessages/InterpretarFicheroEDIOriginal.h"

#include "base/Currency.h"
#include "portmessages/VelEDIFACT.h"
#include "portmessages/VelEDIFACT_IFCSUM.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <string>

namespace {

const QString NL = QStringLiteral("\r\n");
const QString RULE = QString(56, QLatin1Char('-'));

// Spanish short date and long time; the time is left out at midnight, an unset value is empty.
QString fechaHora(const QDateTime& dt)
{
    if (!dt.isValid()) return QString();
    const QString fecha = dt.date().toString(QStringLiteral("dd/MM/yyyy"));
    // A moment of exactly 00:00 cannot be told from a date without a time, so both print as the
    // date alone.
    if (dt.time() == QTime(0, 0)) return fecha;
    return fecha + QLatin1Char(' ') + dt.time().toString(QStringLiteral("H:mm:ss"));
}

QString peso(double kg)
{
    // A fixed Spanish locale keeps the decimal comma whatever the machine's regional settings;
    // 1234.5 reads as "1234,5", with no thousands point.
    QLocale l(QLocale::Spanish, QLocale::Spain);
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    return l.toString(kg, 'g', QLocale::FloatingPointShortest);
}

// The shortest number with a decimal comma and no grouping or currency symbol ("1234,5").
QString importe(const Currency& c)
{
    // The zeros are stripped first and the loop stops at the decimal point, so zeros of the whole
    // part survive: "100.0000" becomes "100." and then "100", while "1234.5000" becomes "1234.5"
    // and then "1234,5".
    std::string t = c.toString(Currency::kDecimals);
    while (t.back() == '0') t.pop_back();
    if (t.back() == '.') t.pop_back();
    else std::replace(t.begin(), t.end(), '.', ',');
    return QString::fromStdString(t);
}

// The block ends in a line break of its own, with or without contacts, so a caller that adds one
// more NL gets a blank line after it. The first contact stands on the same line as its label.
QString empresa(const TEDIFACT_IFCSUM_Empresa& p)
{
    QString r = QStringLiteral("Cód. ") + p.Codigo() + QStringLiteral(" - ") + p.Nombre() + NL + p.Direccion() + NL
              + p.CodigoPostal() + QLatin1Char(' ') + p.Ciudad() + QStringLiteral(" (") + p.Pais() + QLatin1Char(')') + NL
              + QStringLiteral("Muelle: ") + p.MuelleCarga() + NL;
    if (!p.Contactos().empty()) {
        r += QStringLiteral("Contactos:");
        for (const auto& c : p.Contactos())
            r += QStringLiteral("ID.") + c.ID + QStringLiteral(" - ") + c.Nombre + QStringLiteral(" (") + c.Telefono
               + QStringLiteral(" - ") + c.Fax + QLatin1Char(')') + NL;
    }
    return r;
}

// Labels are written whether or not their values are filled, so an empty field shows as a label
// with nothing after it.
QString orden(const TEDIFACT_IFCSUM_Orden& o)
{
    return QStringLiteral("Envío ") + QString::number(o.Secuencia) + NL + QStringLiteral("Lote WQN ") + o.OrdenLote + NL
         + QStringLiteral(" (ref. cliente final") + o.ReferenciaCliente + QLatin1Char(')') + NL
         + QStringLiteral("Modo transporte: ") + QString::number(o.ModoTransporte) + QStringLiteral(", ")
         + importe(o.Importe) + QStringLiteral(" €, ") + peso(o.Kg) + QStringLiteral(" Kg., ")
         + QString::number(o.Largo) + QLatin1Char('x') + QString::number(o.Ancho) + QLatin1Char('x')
         + QString::number(o.Alto) + QStringLiteral(" cm.") + NL
         + QString::number(o.Paquetes) + QStringLiteral(" paquetes de tipo ") + o.TipoPaquetesID + QLatin1Char('(')
         + o.TipoPaquetesTexto + QStringLiteral("), con dispositivo ") + o.TipoDispositivo + NL + NL
         + QStringLiteral("Salida: ") + fechaHora(o.FechaHoraSalida) + NL + empresa(o.Origen) + NL
         + QStringLiteral("Llegada: ") + fechaHora(o.FechaHoraLlegada) + NL + empresa(o.Consignatario) + NL;
}

QString funcion(const std::optional<TIFCSUMFuncionMensaje>& f)
{
    // A message without a function still gets its line between the two rules, left blank.
    if (!f) return QString();
    switch (*f) {
    case TIFCSUMFuncionMensaje::ifcsumCancel: return QStringLiteral("CANCELAR");
    case TIFCSUMFuncionMensaje::ifcsumReplace: return QStringLiteral("SUSTITUIR");
    case TIFCSUMFuncionMensaje::ifcsumOriginal: return QStringLiteral("NUEVO");
    }
    return QString();
}

} // namespace

QString TextoIntercambioEDI(const TEDIFACT_Intercambio& ic)
{
    // The heading has no line break at its end, because each message block starts with one; an
    // interchange without IFCSUM messages therefore gives this single line.
    QString r = QStringLiteral("EDIFACT de ") + ic.Procedencia + QStringLiteral(" para ") + ic.Destino
              + QStringLiteral(" generado a las ") + fechaHora(ic.FechaHora) + QStringLiteral(" con ICR ") + ic.ICR;
    for (const auto& mensaje : ic.Mensajes) {
        // The list holds messages through a base pointer; those of another type, or null, cast to
        // null and are skipped.
        const auto* m = dynamic_cast<const TEDIFACT_IFCSUM*>(mensaje.get());
        if (!m) continue;
        r += QStringLiteral("\r\r\n") + RULE + QStringLiteral("\r\n") + funcion(m->Funcion) + NL + RULE + NL
           + QStringLiteral("IFCSUM ID: ") + m->ID + NL
           + QStringLiteral(" SID Original: (Ref. Transporte WQN)") + m->SIDOriginal + NL
           + QStringLiteral("Texto libre: ") + m->InstruccionesEspeciales + NL
           + QStringLiteral("Fecha y hora: ") + fechaHora(m->FechaHora) + QStringLiteral(" para camión tipo: ")
           + QString::number(m->TipoCamion) + QStringLiteral(" con ") + peso(m->Kg) + QStringLiteral(" Kg.") + NL + NL
           + QStringLiteral("Consignatario:") + NL + empresa(m->Consignatario) + NL
           + QStringLiteral("Transportista:") + NL + empresa(m->Transportista) + NL
           + QStringLiteral("Aduana:") + NL + empresa(m->Aduana);
        // The number in the title is the position in the list, counted from 0; the sequence number
        // carried by the order itself is printed inside its text by orden.
        for (size_t i = 0; i < m->Ordenes.size(); ++i)
            r += QStringLiteral("\r\rOrden ") + QString::number(i) + QLatin1Char('\r') + orden(m->Ordenes[i]);
    }
    return r;
}

QString InterpretarFicheroEDIOriginal(const QString& fichero)
{
    TEDIFACT_Intercambio intercambio;
    // Without a file the reader never runs, and the summary is made from the interchange as
    // constructed.
    if (QFileInfo::exists(fichero)) {
        QFile f(fichero);
        // The size is asked before opening, so an oversized file is refused before a byte of it is
        // read. The division shows the limit in whole megabytes.
        if (f.size() > TVelEDIFACT::TamanoMaximo)
            throw EdifactError(QStringLiteral("El fichero EDI %1 supera el tamaño máximo de %2 MB.")
                                   .arg(fichero).arg(TVelEDIFACT::TamanoMaximo / (1024 * 1024)));
        if (!f.open(QIODevice::ReadOnly))
            throw EdifactError(QStringLiteral("No se puede leer el fichero EDI %1: %2").arg(fichero, f.errorString()));
        TVelEDIFACT lector;
        // The reader is given its target before any input. It works through a pointer to the local
        // interchange, which is declared first and so outlives the reader.
        lector.setEDIFACT(&intercambio);
        lector.ProcesaDispositivo(f); // a chunk at a time: the file is never held whole
    }
    return TextoIntercambioEDI(intercambio);
}
