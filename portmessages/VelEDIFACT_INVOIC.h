/*
 * Carries an invoice as plain values: issuer, customer, port call, lines and totals, with the
 * lines held by value in the order they were added. No member derives another, so whoever fills
 * the message has to set line amounts and totals that agree.
 */
#pragma once
// An invoice message (INVOIC) to send.
#include "base/Currency.h"
#include "portmessages/VelEDIFACT_Intercambio.h"

#include <QDate>
#include <QString>

#include <vector>

struct TEDIFACT_INVOIC_Linea {
    int Codigo = 0; // line number
    QString CodigoArticulo;
    QString Descripcion;
    // Quantities and rates use the same fixed-point type as money: 2.5 hours is raw 25000, and a
    // rate of 21 percent is simply 21.
    Currency Cantidad;
    Currency Precio;
    Currency ImporteLinea;
    Currency TipoIVA;
    QDate FechaTransporte;
    QString Contenedor;
    QString BL;
    QString Movimiento;
};

class TEDIFACT_INVOIC : public TEDIFACT_Mensaje {
public:
    TEDIFACT_INVOIC() = default;
    TEDIFACT_INVOIC(const TEDIFACT_INVOIC&) = default;
    TEDIFACT_INVOIC& operator=(const TEDIFACT_INVOIC&) = default;
    ~TEDIFACT_INVOIC() override;

    QString ID;
    QDate Fecha;
    QString EmpresaCodigo;
    QString EmpresaRazonSocial;
    QString EmpresaDireccion;
    QString EmpresaCodigoPostal;
    QString EmpresaPoblacion;
    QString EmpresaPais;
    QString EmpresaNIF;
    QString ClienteCodigo;
    QString ClienteRazonSocial;
    QString ClienteDireccion;
    QString ClienteCodigoPostal;
    QString ClientePoblacion;
    QString ClientePais;
    QString ClienteNIF;
    QString Buque;           // vessel
    QString EscalaPortuaria; // port call
    std::vector<TEDIFACT_INVOIC_Linea> Lineas;
    Currency BaseImponible;
    Currency TotalIVA;
    Currency Total;
};
