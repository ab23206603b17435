/*
 * Turns values handed in by the caller into the texts and shipper data that the lists and the
 * printed order show. The functions keep no state and read neither rows nor the database; the
 * hooks of CamposViaje.cpp pass them the column values. Null input is settled here, either as
 * blank text or, for amounts on request, as a formatted zero.
 */
#include "trips/CamposImpresion.h"

#include <QLocale>

#include "base/UtilidadesFormato.h"
#include "core/Empresa.h"
#include "trips/ViajeTotales.h"

QString TransDireccionCompleta(const QString& tipoVia, const QString& direccion, const QString& numero)
{
    QString r;
    if (!tipoVia.isEmpty()) r += tipoVia + QLatin1Char(' ');
    if (!direccion.isEmpty()) r += direccion + QLatin1Char(' ');
    if (!numero.isEmpty()) r += QStringLiteral("Nº ") + numero + QLatin1Char(' ');
    return r;
}

Cargador CargadorOrden(const TAjustesEmpresa& e, int transportista, const Cargador& cliente)
{
    // The test for 0 keeps a trip without a carrier from matching a company that has no carrier of
    // its own set.
    if (e.EmpresaTransportistaPropietario != 0 && transportista == e.EmpresaTransportistaPropietario) return cliente;
    return {e.EmpresaNombre, e.EmpresaDireccion, e.EmpresaPoblacion, e.EmpresaProvincia, e.EmpresaCP, e.EmpresaTelefono, e.EmpresaCIF};
}

QString PrecintoCliente(const QString& movimiento, const QString& precinto, const QString& precintoAdmision)
{
    const bool exporta = movimiento.compare(QLatin1String("Export"), Qt::CaseInsensitive) == 0
        || movimiento.compare(QLatin1String("ExpIVA"), Qt::CaseInsensitive) == 0;
    return exporta ? precintoAdmision : precinto;
}

QString DireccionConHorario(const QString& direccion, const QVariant& horario)
{
    if (!horario.isValid() || horario.isNull()) return direccion;
    return direccion + QLatin1Char('\r') + QStringLiteral("Horario: ") + horario.toString();
}

QString TextoImporte(const QVariant& valor, int decimales, bool vacioEnBlanco)
{
    const bool vacio = !valor.isValid() || valor.isNull();
    if (vacio && vacioEnBlanco) return QString();
    return FormateaImporte(vacio ? Currency() : ComoImporte(valor), FormatoFlotante::Numero, decimales);
}

QString TextoCantidadMostrar(const QVariant& valor)
{
    if (!valor.isValid() || valor.isNull()) return QString();
    QLocale locale;
    QString t = locale.toString(ComoImporte(valor).toDouble(), 'f', 8);
    const QChar coma = locale.decimalPoint().at(0);
    // With a comma as decimal sign, 12.5 starts as "12,50000000" and ends as "12,5"; 3 is cut to
    // "3," and then to "3". The zeros of a whole number such as 100 are protected, because cutting
    // stops at the decimal sign.
    if (t.contains(coma)) {
        while (t.endsWith(QLatin1Char('0'))) t.chop(1);
        if (t.endsWith(coma)) t.chop(1);
    }
    return t;
}
