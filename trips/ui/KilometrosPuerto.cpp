/*
 * Searches road distances as the user types and hands back the one double-clicked. The window
 * keeps a transaction of its own for as long as it lives, and the search object works inside it;
 * the table is a copy of the rows found, in the same order, so a table row number can be used to
 * choose in the search. The function at the end wraps the window as a callback that yields a
 * distance or nothing.
 */
#include "trips/ui/KilometrosPuerto.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "base/UtilidadesFormato.h"
#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "db/Transaction.h"

TfrmKilometrosValenciaPort::TfrmKilometrosValenciaPort(TContextoSesion& sesion, QWidget* parent)
    : QDialog(parent), edtOrigen(new QLineEdit(this)), edtDestino(new QLineEdit(this)), btnBuscar(new QPushButton(QStringLiteral("Buscar"), this)),
      cxvwBusqueda(new QTableWidget(0, 3, this))
{
    // The transaction must exist before the search object that uses it. The members are declared
    // in this order too, so the search object is destroyed first.
    transaccion_ = std::make_unique<db::Transaction>(sesion.Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
    busqueda_ = std::make_unique<TBusquedaDistancias>(*transaccion_, sesion.Empresa());
    setObjectName(QStringLiteral("frmKilometrosValenciaPort"));
    setWindowTitle(QStringLiteral("Kilometraje"));
    edtOrigen->setObjectName(QStringLiteral("edtOrigen"));
    edtDestino->setObjectName(QStringLiteral("edtDestino"));
    btnBuscar->setObjectName(QStringLiteral("btnBuscar"));
    cxvwBusqueda->setObjectName(QStringLiteral("cxvwBusqueda"));
    cxvwBusqueda->setHorizontalHeaderLabels({QStringLiteral("Origen"), QStringLiteral("Destino"), QStringLiteral("Km.")});
    cxvwBusqueda->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxvwBusqueda->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxvwBusqueda->horizontalHeader()->setStretchLastSection(true);

    etiquetaOrigen_ = new QLabel(QStringLiteral("Origen:"), this);
    auto* campos = new QGridLayout;
    campos->addWidget(etiquetaOrigen_, 0, 0);
    campos->addWidget(edtOrigen, 0, 1);
    campos->addWidget(new QLabel(QStringLiteral("Destino:"), this), 1, 0);
    campos->addWidget(edtDestino, 1, 1);
    campos->addWidget(btnBuscar, 1, 2);
    auto* todo = new QVBoxLayout(this);
    todo->addLayout(campos);
    todo->addWidget(cxvwBusqueda, 1);
    resize(560, 400);

    edtOrigen->setText(busqueda_->origenInicial());
    if (busqueda_->origenFijo()) {
        // The origin is the company's: not shown, not changed.
        cxvwBusqueda->setColumnHidden(0, true);
        etiquetaOrigen_->hide();
        edtOrigen->hide();
    }
    // Connected after the initial origin is set, so that filling it in does not start a search.
    connect(edtOrigen, &QLineEdit::textChanged, this, [this]() { Buscar(); });
    connect(edtDestino, &QLineEdit::textChanged, this, [this]() { Buscar(); });
    connect(btnBuscar, &QPushButton::clicked, this, [this]() { Buscar(); });
    connect(cxvwBusqueda, &QTableWidget::cellDoubleClicked, this, [this](int fila, int) {
        // The double-clicked row is passed as an index into the search's rows. Km is copied before
        // the window closes because the caller reads it from the window.
        busqueda_->Elige(fila);
        Km = busqueda_->Km;
        accept();
    });
}

TfrmKilometrosValenciaPort::~TfrmKilometrosValenciaPort()
{
    // Ends the window's transaction if it is still active.
    if (transaccion_ && transaccion_->isActive()) transaccion_->commit();
}

void TfrmKilometrosValenciaPort::Buscar()
{
    busqueda_->Buscar(edtOrigen->text(), edtDestino->text());
    Cuenta = busqueda_->Cuenta;
    Km = busqueda_->Km;
    const QList<DistanciaPuerto>& filas = busqueda_->Filas();
    cxvwBusqueda->setRowCount(int(filas.size()));
    for (int i = 0; i < filas.size(); ++i) {
        cxvwBusqueda->setItem(i, 0, new QTableWidgetItem(filas[i].origen));
        cxvwBusqueda->setItem(i, 1, new QTableWidgetItem(filas[i].destino));
        // Whole distances show no decimals and the others two: 350 has none, 12.5 is shown with
        // two.
        auto* km = new QTableWidgetItem(FormateaImporte(filas[i].km, FormatoFlotante::Numero, filas[i].km.rounded(0) == filas[i].km ? 0 : 2));
        km->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        cxvwBusqueda->setItem(i, 2, km);
    }
}

ElegirDistancia ElegirDistanciaConVentana(TContextoSesion& sesion, QWidget* parent)
{
    // The callback keeps a reference to the session and the parent pointer, so both must outlive
    // it.
    return [&sesion, parent](TBusquedaDistancias& busqueda) -> std::optional<Currency> {
        TfrmKilometrosValenciaPort w(sesion, parent);
        w.edtOrigen->setText(busqueda.UltimoOrigen());
        w.edtDestino->setText(busqueda.UltimoDestino());
        // An explicit search is needed because textChanged is not emitted when a text equals the
        // one already there.
        w.Buscar();
        // Closing without a choice and choosing a distance of zero or less both count as no
        // answer.
        if (w.exec() != QDialog::Accepted || w.Km <= Currency()) return std::nullopt;
        return w.Km;
    };
}
