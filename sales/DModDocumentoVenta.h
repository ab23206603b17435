#pragma once
// Quotations and delivery notes: one data module for both kinds of customer document, told
// apart by the kind's table of differences. It holds one document, the header and its lines
// held in memory until Guardar writes them in the module's one read-committed transaction;
// numbering per company, year and series with the renumbering after a number taken meanwhile;
// line amounts and totals in four tax brackets; article look-ups; line reordering; the list.
#include <QDate>
#include <QObject>
#include <QString>
#include <QVariant>
#include <memory>

#include "base/Currency.h"
#include "db/RecordSet.h"

namespace db {
class Error;
class Transaction;
}
class TContextoSesion;
struct TAjustesEmpresa;

enum class TTipoDocumentoVenta { Albaran, Presupuesto };

// What differs between the two kinds.
struct TClaseDocumentoVenta {
    TTipoDocumentoVenta tipo;
    QString tabla, tablaLineas;
    QString palabra;          // "albarán", "presupuesto"
    QString nombreFichero;    // "Albarán", "Presupuesto" (PDF file names)
    QString avisoOtroUsuario; // notice after a renumbered save
    QString avisoClaveDuplicada;
    QString avisoNumeroBlanco, avisoNumeroUsado, avisoCambioNumero;
    static const TClaseDocumentoVenta& De(TTipoDocumentoVenta tipo);
};

// A document of the list (series, year, number).
struct TIdDocumentoVenta {
    QString Serie;
    int Ano = 0;
    int Numero = 0;
    bool operator==(const TIdDocumentoVenta&) const = default;
};

// Conditions of the search; an invalid value sets no condition. Amount bounds of -99999999 and
// 99999999 set none either. The date bounds always apply, so a document without date is never
// found; nor is one without lines.
struct TFiltroBusquedaDocumentos {
    QVariant ano, cliente, serie, numero, concepto;
    QVariant baseDesde, baseHasta, totalDesde, totalHasta;
    QVariant fechaDesde, fechaHasta;
};

class TDMDocumentoVenta : public QObject {
    Q_OBJECT
public:
    TDMDocumentoVenta(TContextoSesion& sesion, TTipoDocumentoVenta tipo, QObject* parent = nullptr);
    ~TDMDocumentoVenta() override;

    const TClaseDocumentoVenta& Clase() const { return *clase_; }
    bool EsAlbaran() const { return clase_->tipo == TTipoDocumentoVenta::Albaran; }
    TContextoSesion& Sesion() const { return *sesion_; }
    const TAjustesEmpresa& Empresa() const;

    // ---- state of the open document ----
    int CodigoLinea = 1;          // CODIGOLINEA of the next new line; never one in use
    int NumeroOrig = 0;           // number and series when editing began
    QString SerieOrig;

    // ---- guard flags (of this module) ----
    bool CambiandoCliente = false;
    bool RenumerandoDocumento = false;
    bool ControlandoClaveDuplicada = false;

    // ---- datasets ----
    db::RecordSet& Documento() { return documento_; }
    db::RecordSet& Lineas() { return lineas_; }
    db::RecordSet& Lista() { return lista_; }
    db::Transaction& Transaccion();

    // ---- opening ----
    void Nuevo();
    // Opens the document of the current company; false when it does not exist.
    bool Abre(int ano, const QString& serie, int numero);
    // Puts the open document in edit; an invoiced delivery note is refused (db::Refused).
    void Edita();
    // Drops every change and rolls the transaction back.
    void Cancela();
    // Deletes the document with its lines in one transaction; an invoiced delivery note is
    // refused (db::Refused).
    void Elimina(int ano, const QString& serie, int numero);
    // A delivery note stamped with an invoice.
    bool Facturado() const;

    // ---- numbering and saving ----
    int SiguienteNumero();
    // Totals, header, lines, commit. An error leaves every change in memory.
    void Guardar();
    // After a duplicate key: the next free number and a new save, twice at most. True when saved.
    bool ControlaKeyViolation();
    // Guardar recovering from a number taken meanwhile; any other database error rolls back,
    // keeps the entry and is thrown.
    void Guarda();

    // ---- lines ----
    void NuevaLinea();
    void EliminaLinea();
    void ReordenaLineas(int origen, int destino);
    void RecalculaLinea(db::RecordSet& linea);
    void RecalculaTotales();

    // ---- list ----
    // "Todos" (or any text of three characters or fewer) lists every year.
    void RefrescaLista(const QString& ano);
    QStringList AnosLista();
    // The search: header rows with the customer's name (NOMBRECLIENTE); series matched with
    // LIKE and the concept contained in some line, both without regard to case.
    db::RecordSet& Busqueda() { return busqueda_; }
    void Busca(const TFiltroBusquedaDocumentos& filtro);
    // The printable code of the open document.
    QString CodigoCompleto() const;
    static QString CodigoCompleto(const TAjustesEmpresa& e, int ano, const QString& serie, int numero);

signals:
    void CambiaClave(int numero);
    void CambiaCliente();
    void Guardado(int ano, const QString& serie, int numero);

private:
    void configuraDocumento();
    void configuraLineas();
    void configuraLista();
    void abre(const QVariant& ano, const QVariant& serie, const QVariant& numero);
    void valoresNuevo(db::RecordSet& d);
    void numera();
    void compruebaNumero(const QVariant& nuevo);
    void rekey();
    void fechaCambiada();
    void clienteCambiado();
    void articuloCambiado();
    void referenciaCambiada();
    void barcodeCambiado();
    void cambiaClaveLineas();
    QVariant escalar(const QString& sql, const QVariantMap& params);
    db::Transaction& transaccion();
    void deshaceTransaccion();
    int siguienteCodigoLinea() const;

    TContextoSesion* sesion_;
    const TClaseDocumentoVenta* clase_;
    std::unique_ptr<db::Transaction> transaccion_;
    db::RecordSet documento_, lineas_, lista_, busqueda_;
    QVariant tipoIvaCliente_;
    bool insertando_ = false;
};

class TDMAlbaranes : public TDMDocumentoVenta {
    Q_OBJECT
public:
    explicit TDMAlbaranes(TContextoSesion& sesion, QObject* parent = nullptr)
        : TDMDocumentoVenta(sesion, TTipoDocumentoVenta::Albaran, parent) {}
};

class TDMPresupuestos : public TDMDocumentoVenta {
    Q_OBJECT
public:
    explicit TDMPresupuestos(TContextoSesion& sesion, QObject* parent = nullptr)
        : TDMDocumentoVenta(sesion, TTipoDocumentoVenta::Presupuesto, parent) {}
};

// The PDF file name of a document: "Albarán A-2024-0007.pdf".
QString NombreFicheroDocumentoVenta(TTipoDocumentoVenta tipo, const QString& serie, int ano, int numero);
