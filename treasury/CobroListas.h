#pragma once
// The list modules of treasury movements, shared by name: "DMCobPrincipal" (every movement of
// the company, by due year and direction) and "DMCarteraPrincipal" (the portfolio on a date:
// movements of instruments managed in portfolio not negotiated or deposited before it).
#include <QDate>
#include <QObject>
#include <QStringList>

#include "core/ModulosDatos.h"
#include "db/RecordSet.h"

class TContextoSesion;

class TDMCobPrincipal : public QObject {
    Q_OBJECT
public:
    TDMCobPrincipal(TContextoSesion& sesion, bool cartera, QObject* parent = nullptr);
    ~TDMCobPrincipal() override;

    bool EsCartera() const { return cartera_; }
    db::RecordSet& Lista() { return lista_; }
    // Sets the filters (movements list: `ano` empty or 0 = every year; portfolio: the date) and
    // reads the rows again (opens the list the first time).
    void Filtra(const QString& ano, bool cobros, bool pagos);
    void FiltraCartera(const QDate& fechaCartera, bool cobros, bool pagos);
    // The years of the company's dated movements, then "Todos".
    QStringList Anos();
    // For the footer's figures: the movements of the list's statement `lista` (its conditions and
    // parameters) with their own columns and the pending amount, without the lookups; empty when
    // `lista` is not the movements list's.
    static QString SentenciaPie(const QString& lista);
    // The same for the portfolio's statement: its movements of portfolio instruments, without the
    // counterparty and carrier lookups; empty when `lista` is not the portfolio's.
    static QString SentenciaPieCartera(const QString& lista);

private:
    void abre();
    TContextoSesion* sesion_;
    bool cartera_;
    db::RecordSet lista_;
};

// The shared module of the movements list ("DMCobPrincipal") or of the portfolio
// ("DMCarteraPrincipal"), with one more use in `lista`.
TDMCobPrincipal* AbreModuloCobPrincipal(TListaDM& lista, TContextoSesion& sesion, bool cartera);
