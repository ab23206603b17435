/*
 * Lets the user pick a company from those EmpresasVisibles returns and reduces the outcome to
 * chosen, cancelled or error. MuestraSeleccionEmpresa runs the dialog: the constructor fills the
 * grid through Rellena, and Seleccionar passes the focused row's code to SeleccionaEmpresa and
 * closes according to its answer. error_ records a failed list, a failed load or a close with no
 * company, and outranks the dialog's own result. The company editor is shared by all instances and
 * must be installed before a dialog is built, because its actions are enabled just once, in the
 * constructor.
 */
#include "core/ui/SeleccionEmpresa.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "base/Excepciones.h"
#include "core/Mensajes.h"
#include "core/Registro.h"
#include "output/DModInformes.h"

namespace {
TfrmSeleccionEmpresa::TEditorEmpresa editorEmpresa;
}

void TfrmSeleccionEmpresa::InstalaEditorEmpresa(TEditorEmpresa editor) { editorEmpresa = std::move(editor); }

TfrmSeleccionEmpresa::TfrmSeleccionEmpresa(TEmpresaActual& empresa, QWidget* parent) : QDialog(parent), empresa_(empresa)
{
    setObjectName(QStringLiteral("frmSeleccionEmpresa"));
    setWindowTitle(QStringLiteral("Selección de empresa"));
    resize(640, 400);
    auto* raiz = new QVBoxLayout(this);
    auto* barra = new QToolBar(this);
    actNueva = barra->addAction(QStringLiteral("&Nueva"));
    actModificar = barra->addAction(QStringLiteral("&Modificar"));
    actEliminar = barra->addAction(QStringLiteral("&Eliminar"));
    raiz->addWidget(barra);

    // Column 0 must keep the plain numeric code: CodigoSeleccionado parses it back from the cell
    // text.
    Rejilla = new QTableWidget(0, 4, this);
    Rejilla->setObjectName(QStringLiteral("Rejilla"));
    Rejilla->setHorizontalHeaderLabels({QStringLiteral("Código"), QStringLiteral("Empresa"), QStringLiteral("NIF/CIF"),
                                        QStringLiteral("Razón social")});
    Rejilla->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Rejilla->setSelectionBehavior(QAbstractItemView::SelectRows);
    Rejilla->setSelectionMode(QAbstractItemView::SingleSelection);
    Rejilla->verticalHeader()->hide();
    Rejilla->horizontalHeader()->setStretchLastSection(true);
    raiz->addWidget(Rejilla, 1);

    auto* botones = new QDialogButtonBox(this);
    btnSeleccionar = botones->addButton(QStringLiteral("&Seleccionar"), QDialogButtonBox::AcceptRole);
    btnCancelar = botones->addButton(QStringLiteral("&Cancelar"), QDialogButtonBox::RejectRole);
    btnSeleccionar->setDefault(true);
    raiz->addWidget(botones);

    // Goes to Seleccionar and not to accept(), so the dialog is accepted only after the company
    // has loaded.
    connect(btnSeleccionar, &QPushButton::clicked, this, &TfrmSeleccionEmpresa::Seleccionar);
    connect(btnCancelar, &QPushButton::clicked, this, &QDialog::reject);
    connect(Rejilla, &QTableWidget::cellDoubleClicked, this, [this] { Seleccionar(); });
    actNueva->setEnabled(static_cast<bool>(editorEmpresa));
    actModificar->setEnabled(static_cast<bool>(editorEmpresa));
    connect(actNueva, &QAction::triggered, this, [this] {
        // No row has code -1, so Rellena falls back to the first row and the focus is then moved
        // to the last one.
        editorEmpresa(-1, this);
        Rellena(-1);
        if (Rejilla->rowCount() > 0) Rejilla->selectRow(Rejilla->rowCount() - 1);
    });
    connect(actModificar, &QAction::triggered, this, [this] {
        const int codigo = CodigoSeleccionado();
        if (codigo < 0) return;
        editorEmpresa(codigo, this);
        Rellena(codigo);
    });

    // The session's company has priority for the initial focus; empresa_'s own code is used when
    // the session has none (negative).
    Rellena(empresa_.Sesion().EmpresaCodigo() >= 0 ? empresa_.Sesion().EmpresaCodigo() : empresa_.EmpresaCodigo);
}

void TfrmSeleccionEmpresa::Rellena(int codigoFoco)
{
    QList<TEmpresaLista> lista;
    try {
        lista = empresa_.EmpresasVisibles();
    } catch (const std::exception& e) {
        // A failed read leaves the dialog open but unusable: the buttons go off, the company code
        // becomes -1 and error_ makes the final result Error even if the user then cancels.
        RegistraMensaje(NivelRegistro::Error, TEmpresaActual::kErrorEmpresas + TextoExcepcion(e));
        MensajeError(TEmpresaActual::kErrorEmpresas + TextoExcepcion(e));
        for (QAction* a : {actNueva, actModificar, actEliminar}) a->setEnabled(false);
        btnSeleccionar->setEnabled(false);
        empresa_.EmpresaCodigo = -1;
        error_ = true;
        return;
    }
    Rejilla->setRowCount(static_cast<int>(lista.size()));
    // The first row is the fallback. With codes 3, 7 and 9, codigoFoco 7 gives row 1, while -1 or
    // an unknown code gives row 0; an empty list selects nothing.
    int foco = lista.isEmpty() ? -1 : 0;
    for (int fila = 0; fila < lista.size(); ++fila) {
        const TEmpresaLista& e = lista[fila];
        const QStringList textos{QString::number(e.Codigo), e.Abreviatura, e.CIF, e.RazonSocial};
        for (int c = 0; c < textos.size(); ++c) Rejilla->setItem(fila, c, new QTableWidgetItem(textos[c]));
        if (e.Codigo == codigoFoco) foco = fila;
    }
    if (foco >= 0) Rejilla->selectRow(foco);
}

int TfrmSeleccionEmpresa::CodigoSeleccionado() const
{
    const int fila = Rejilla->currentRow();
    if (fila < 0 || !Rejilla->item(fila, 0)) return -1;
    return Rejilla->item(fila, 0)->text().toInt();
}

void TfrmSeleccionEmpresa::Seleccionar()
{
    if (error_) return;
    const int codigo = CodigoSeleccionado();
    if (codigo < 0) return;
    if (empresa_.SeleccionaEmpresa(codigo)) {
        accept();
    } else {
        // Set before reject(), so that a load that failed is told apart from a plain cancel.
        error_ = true;
        reject();
    }
}

void TfrmSeleccionEmpresa::done(int r)
{
    // Both accept() and reject() end here, closing the window included. Leaving without a choice
    // is a cancel only while a company is held: code 4 stays a cancel, -1 becomes an error.
    if (r != QDialog::Accepted && empresa_.EmpresaCodigo < 0) error_ = true;
    QDialog::done(r);
}

TEmpresaActual::TEleccion MuestraSeleccionEmpresa(TEmpresaActual& empresa, QWidget* parent)
{
    TfrmSeleccionEmpresa f(empresa, parent);
    const int r = f.exec();
    if (f.Error()) return TEmpresaActual::TEleccion::Error;
    return r == QDialog::Accepted ? TEmpresaActual::TEleccion::Elegida : TEmpresaActual::TEleccion::Cancelada;
}

TEmpresaActual::TModeloDefecto ModelosDefectoInformes()
{
    return [](db::Connection& conexion, int empresa, int tipo, bool& agrupado) {
        // The module lives for one call, on the connection and company given. The number of copies
        // is dropped; agrupado goes back to the caller by reference.
        TDMInformes informes(conexion, empresa);
        int copias = 0;
        return informes.GetDefaultReport(tipo, copias, agrupado);
    };
}
