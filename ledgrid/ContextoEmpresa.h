#pragma once
// The company and fiscal year a call works on, with the configuration loaded for them.
#include <QDate>
#include <QString>

struct ContextoEmpresa {
    QString codEmpresa;
    QString ejercicio;            // as text, the way it was selected
    QString nombreEmpresa;
    int nivelDesglose = 9;
    bool ejercicioCerrado = false;
    QDate fechaAccesoContable;    // entries from the day after on
    bool asientoAmericano = false;
    int decimales = 2;
    bool avisoAsientosPorAcabar = true;
    QString subctaIRPFTrabajadores, subctaIRPFAlquileres, subctaIRPFProfesionales, subctaIRPFModulos;
    QString subctaComprasDtoPP;
    bool modoRecuperacion = false;
    bool conceptoPartidaDescAto = false;
    QString subctaClienteContado, subctaGastosFinancieros, subctaSuplidos;
    bool subcuentasPorTipoOperacion = false;

    int ejercicioNumero() const { return ejercicio.toInt(); }
};
