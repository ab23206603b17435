/* Accounting facts: the records the main program fills and hands to the accounting library.
 * Plain C so that both sides (and any C host) share one byte layout; the layout is fixed by
 * the static assertions at the end and documented in docs/ledgrid.md.
 *
 * Encodings: Int32 int32_t; Bool8 and the withholding kind uint8_t; Date a double (days since
 * 30 December 1899, fraction = time of day, 0 = none); Amount int64_t holding the value times
 * 10,000; Text255 a length byte followed by up to 255 Windows-1252 characters; TextRef the
 * address of a zero-terminated UTF-16 text owned by the caller (null = empty), only read. */
#ifndef VELMORA_REGISTROSHECHOS_H
#define VELMORA_REGISTROSHECHOS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* No terminator is stored: readers take exactly Longitud bytes, so "AB" is a 2, the two letters
   and 253 bytes without meaning. A one-byte length cannot exceed the array. Both members are
   byte-sized, so a record can hold this type at an odd offset without padding. */
typedef struct VelTexto255 {
    uint8_t Longitud;
    char Texto[255];
} VelTexto255;

/* uint16_t serves here because char16_t is not a built-in type in C; LeeTextoRef casts it back.
   Copying a record copies just the address, so the text has to outlive the last read through any
   copy. */
typedef const uint16_t* VelTextoRef;

/* Kind of a fact: the first field of every fact. */
typedef enum THechoTipo {
    /* Numbering starts at 1, so a zero-filled header names no kind and is rejected by ClaseDe. */
    hcFacturaCliente = 1,
    hcFacturaProveedor = 2,
    hcFacturaAcreedor = 3,
    hcCobroFacCli = 4,
    hcPagoFacProv = 5,
    hcPagoFacAcre = 6,
    hcTesoreria = 7,
    hcRemesa = 8,
    /* Also the upper bound tested in ClaseDe. A kind added after it needs that bound moved, a
       property table and a row in kClases at its number minus one. */
    hcGastoBancario = 9
} THechoTipo;

/* Withholding kind (TTipoRetencion). */
enum { retTrabajadores = 0, retAlquileres = 1, retProfesionales = 2, retModulos = 3 };

/* Header of every fact: its kind and the size of the record the caller built, so the library
 * can refuse a fact of another kind or of an older layout. */
typedef struct THechoContable {
    /* Held as uint32_t and not as the enum, so its width does not depend on how a compiler sizes
       enums. */
    uint32_t Tipo;
    /* Counts the whole record, this header included. ClaseValida compares for equality, so a
       larger record is refused as well as a smaller one. */
    uint32_t Tamano;
} THechoContable;

typedef struct TFacturaCliente {
    /* Has to stay the first member: readers receive the address of the header and add table
       offsets that are counted from the start of the record. */
    THechoContable Hecho;
    VelTexto255 Serie;
    int32_t Ano;
    int32_t Numero;
    double Fecha;
    double FechaFiscal;
    /* One byte at 288, followed by three of padding so that Cliente can start at 292. */
    uint8_t ClienteCalle;
    int32_t Cliente;
    int64_t Retencion;
    uint8_t TipoRetencion;
    /* Twelve amounts run without a gap from 312 up to Suplidos at 408. With the factor of 10,000,
       a base of 1,234.56 is stored as 12345600. */
    int64_t BaseImp1, IVA1, RecEq1;
    int64_t BaseImp2, IVA2, RecEq2;
    int64_t BaseImp3, IVA3, RecEq3;
    int64_t BaseImp4, IVA4, RecEq4;
    int64_t Suplidos;
    VelTextoRef SubcuentaVentas;
    VelTextoRef TipoOperacion;
    /* Four bytes of padding follow, since the pointer after it needs an offset divisible by eight:
       432 plus 4 is 436, so RectificaPeriodo goes to 440. */
    int32_t RectificaEjercicio;
    VelTextoRef RectificaPeriodo;
    VelTexto255 Referencia;
    VelTexto255 ClienteNombre;
} TFacturaCliente;

typedef struct TFacturaProveedor {
    THechoContable Hecho;
    VelTexto255 Serie;
    int32_t Ano;
    int32_t Numero;
    double Fecha;
    double FechaFiscal;
    /* With no ClienteCalle in this record, the party code takes offset 288 instead of 292; from
       here on the purchase and sales layouts differ, and Tipo has to be known before reading. */
    int32_t Proveedor;
    VelTexto255 ProveedorSubcuenta;
    VelTexto255 SubcuentaGasto;
    /* Ends at 1060, which is not divisible by eight, so four bytes of padding bring Retencion to
       1064. */
    VelTexto255 NumFacProv;
    int64_t Retencion;
    uint8_t TipoRetencion;
    int64_t ImporteRetencion;
    int64_t BaseImp1, IVA1, ImporteIVA1, RecEq1;
    int64_t BaseImp2, IVA2, ImporteIVA2, RecEq2;
    int64_t BaseImp3, IVA3, ImporteIVA3, RecEq3;
    int64_t BaseImp4, IVA4, ImporteIVA4, RecEq4;
    int64_t Suplidos;
    /* One operation type for the whole invoice, where a creditor invoice has one per bracket. */
    VelTextoRef TipoOperacion;
    uint8_t InversionSujetoPasivo;
    int64_t TotalBaseImponible;
    int64_t TotalImporteIVA;
    int64_t Total;
    int32_t RectificaEjercicio;
    VelTextoRef RectificaPeriodo;
    VelTexto255 Referencia;
    VelTexto255 ProveedorNombre;
    int32_t AnalNivel1;
    int64_t DescuentoPP;
} TFacturaProveedor;

/* Matches TFacturaProveedor offset for offset up to RecEq1. After that a reference follows each
   bracket, so BaseImp2 lies at 1128 here and at 1120 there. */
typedef struct TFacturaAcreedor {
    THechoContable Hecho;
    VelTexto255 Serie;
    int32_t Ano;
    int32_t Numero;
    double Fecha;
    double FechaFiscal;
    int32_t Acreedor;
    VelTexto255 AcreedorSubcuenta;
    VelTexto255 SubcuentaGasto;
    VelTexto255 NumFacAcre;
    int64_t Retencion;
    uint8_t TipoRetencion;
    int64_t ImporteRetencion;
    int64_t BaseImp1, IVA1, ImporteIVA1, RecEq1;
    /* With this pointer a bracket takes 40 bytes: bracket 4 starts at 1088 + 3 x 40 = 1208 and its
       TipoOperacion4 is at 1240. */
    VelTextoRef TipoOperacion1;
    int64_t BaseImp2, IVA2, ImporteIVA2, RecEq2;
    VelTextoRef TipoOperacion2;
    int64_t BaseImp3, IVA3, ImporteIVA3, RecEq3;
    VelTextoRef TipoOperacion3;
    int64_t BaseImp4, IVA4, ImporteIVA4, RecEq4;
    VelTextoRef TipoOperacion4;
    int64_t Suplidos;
    /* PropValor throws when asked for this name on a creditor invoice, and AsString leaves it out.
       InicializaHecho still clears it, because it wipes the record as a whole. */
    VelTextoRef TipoOperacion; /* field only: no property of this name */
    uint8_t InversionSujetoPasivo;
    int64_t TotalBaseImponible;
    int64_t TotalImporteIVA;
    int64_t Total;
    int32_t RectificaEjercicio;
    VelTextoRef RectificaPeriodo;
    VelTexto255 Referencia;
    VelTexto255 AcreedorNombre;
} TFacturaAcreedor;

typedef struct TCobroFacCli {
    THechoContable Hecho;
    VelTexto255 FacSerie;
    int32_t FacAno;
    int32_t FacNumero;
    double FacFecha;
    int64_t FacTotal;
    int32_t NumCobro;
    uint8_t ClienteCalle;
    int32_t Cliente;
    VelTexto255 Destino;
    uint8_t EsBanco;
    /* Starts at the odd offset 557, right behind the flag, and ends at 813; three bytes of padding
       then bring Fecha to 816. */
    VelTexto255 DestinoCuenta;
    double Fecha;
    int64_t Importe;
    VelTexto255 SubcuentaDestino;
    int64_t Gastos;
} TCobroFacCli;

/* TPagoFacProv and TPagoFacAcre share one layout; three fields carry other names. */
typedef struct TPagoFacProv {
    /* Payments to suppliers and to creditors have the same size, so Tamano cannot tell them apart;
       Tipo alone decides which property names are found. */
    THechoContable Hecho;
    VelTexto255 FacSerie;
    int32_t FacAno;
    int32_t FacNumero;
    double FacFecha;
    int64_t FacTotal;
    VelTexto255 FacNumFacProv;
    int32_t NumPago;
    int32_t Proveedor;
    VelTexto255 ProveedorSubcuenta;
    VelTexto255 Origen;
    uint8_t EsBanco;
    VelTexto255 OrigenCuenta;
    double Fecha;
    int64_t Importe;
    int64_t Gastos;
} TPagoFacProv;

/* A field added to TPagoFacProv belongs here at the same place, and in the PAGO rows, or the two
   records stop sharing one layout. */
typedef struct TPagoFacAcre {
    THechoContable Hecho;
    VelTexto255 FacSerie;
    int32_t FacAno;
    int32_t FacNumero;
    double FacFecha;
    int64_t FacTotal;
    VelTexto255 FacNumFacAcre;
    int32_t NumPago;
    int32_t Acreedor;
    VelTexto255 AcreedorSubcuenta;
    VelTexto255 Origen;
    uint8_t EsBanco;
    VelTexto255 OrigenCuenta;
    double Fecha;
    int64_t Importe;
    int64_t Gastos;
} TPagoFacAcre;

typedef struct TTesoreria {
    THechoContable Hecho;
    int32_t Codigo;
    VelTexto255 CajaBanco;
    uint8_t EsBanco;
    VelTexto255 CajaBancoCuenta;
    double Fecha;
    /* A date left at 0 is not blank in text form: PropValorAsString gives "0" for it. */
    double Vencimiento;
    double Ingreso;
    int64_t Importe;
    VelTexto255 CobroPago;
    VelTexto255 BancoNombre;
    VelTexto255 ContraparteNombre;
    VelTexto255 DetalleFacturas;
    /* Three byte-aligned texts follow the flag directly, from 1585 to 2353. Seven bytes at the end
       round the record up to 2360, because its doubles and amounts require a size divisible by
       eight. */
    uint8_t Cartera;
    VelTexto255 CarteraCobroCuenta;
    VelTexto255 CarteraPagoCuenta;
    VelTexto255 PagareNumero;
} TTesoreria;

typedef struct TRemesa {
    THechoContable Hecho;
    int32_t Codigo;
    VelTexto255 CajaBanco;
    uint8_t EsBanco;
    VelTexto255 CajaBancoCuenta;
    /* The layout equals that of TTesoreria up to this offset, 528. One date stands here instead of
       three, so Importe follows at 536 and not at 552. */
    double FechaCargo;
    int64_t Importe;
    int64_t Gastos;
    VelTexto255 CobroPago;
    VelTexto255 BancoNombre;
    VelTexto255 ContrapartesNombre;
} TRemesa;

/* Bank charges of a remittance. */
typedef struct TGastoBancario {
    THechoContable Hecho;
    int32_t Codigo;              /* remittance code */
    double Fecha;                /* charge date */
    int64_t Importe;             /* amount of the charges */
    VelTexto255 CajaBanco;       /* link code of the bank */
    VelTexto255 CajaBancoCuenta; /* sub-account of the bank, may be abbreviated */
} TGastoBancario;

/* Detail records: plain records in arrays of 1000. */
#define VEL_MAX_DETALLES 1000

/* Detail lines have no header, so nothing inside one tells its type; the array's element type and
   a separate count carry that information. */
typedef struct TDetalleFacturaAcreedor {
    int64_t BaseImp;
    int64_t IVA;
    int64_t ImporteIVA;
    int64_t RecEq;
    VelTextoRef TipoOperacion;
    VelTextoRef SubcuentaGasto;
    /* A one-byte flag here, although the invoice records use the same name for an amount. */
    uint8_t Suplidos;
    int32_t AnalNivel1;
} TDetalleFacturaAcreedor;

typedef struct TDetalleTesoreria {
    /* The three party codes start at -1 after InicializaDetallesTesoreria. They end at 12, so four
       bytes of padding come before the pointer at 16. */
    int32_t Cliente;
    int32_t Proveedor;
    int32_t Acreedor;
    VelTextoRef SubcuentaContraparte;
    int32_t FacAno;
    /* Stored inside the record, while the other texts of the line are references. It accounts for
       256 of the 304 bytes, and the line keeps its own copy of the series. */
    VelTexto255 FacSerie;
    int32_t FacNumero;
    VelTextoRef FacturaSContraparte;
    int64_t Importe;
} TDetalleTesoreria;

/* Unlike a treasury line it has no year, series or number of an invoice, so its initializer has
   just the three party codes to set to -1. */
typedef struct TDetalleRemesa {
    int32_t Cliente;
    int32_t Proveedor;
    int32_t Acreedor;
    VelTextoRef SubcuentaContraparte;
    VelTextoRef Concepto;
    VelTextoRef ConceptoSContraparte;
    int64_t Importe;
} TDetalleRemesa;

/* Full arrays are large: 1000 lines take 56,000 bytes here, 304,000 for treasury and 48,000 for
   remittances, which matters when one is declared as a local variable. */
typedef TDetalleFacturaAcreedor TListaDetalleFacturaAcreedor[VEL_MAX_DETALLES];
typedef TDetalleTesoreria TListaDetalleTesoreria[VEL_MAX_DETALLES];
typedef TDetalleRemesa TListaDetalleRemesa[VEL_MAX_DETALLES];

/* Set every entry of a detail array (of `count` entries) to its empty values. */
void InicializaDetallesFacturaAcreedor(TDetalleFacturaAcreedor* lista, int count);
/* Entries beyond VEL_MAX_DETALLES stay untouched even if count is higher: with 1,200, the first
   1,000 are set. C linkage comes from this declaration, so the definition has to see this header. */
void InicializaDetallesTesoreria(TDetalleTesoreria* lista, int count);
void InicializaDetallesRemesa(TDetalleRemesa* lista, int count);

#ifdef __cplusplus
} /* extern "C" */
#endif

#ifdef __cplusplus
/* The x86-64 layout, byte for byte (see docs/ledgrid.md). */
#define VEL_AT(T, F, O) static_assert(offsetof(T, F) == (O), #T "." #F)
/* An alignment of 1 is what lets account texts sit directly behind a one-byte flag, as at offsets
   269, 557 and 1065. */
static_assert(sizeof(VelTexto255) == 256 && alignof(VelTexto255) == 1);
/* Stops a 32-bit build here, where four-byte pointers would shift the fields that follow a
   reference. */
static_assert(sizeof(VelTextoRef) == 8);
static_assert(sizeof(THechoContable) == 8);
/* VEL_AT puts both names in the message, so a failure reads "TFacturaCliente.Ano" and points at
   the field that moved. */
VEL_AT(TFacturaCliente, Serie, 8); VEL_AT(TFacturaCliente, Ano, 264); VEL_AT(TFacturaCliente, Numero, 268);
VEL_AT(TFacturaCliente, Fecha, 272); VEL_AT(TFacturaCliente, FechaFiscal, 280); VEL_AT(TFacturaCliente, ClienteCalle, 288);
VEL_AT(TFacturaCliente, Cliente, 292); VEL_AT(TFacturaCliente, Retencion, 296); VEL_AT(TFacturaCliente, TipoRetencion, 304);
/* Pinning the first and last amounts fixes the extent of the run, 312 + 11 x 8 = 400, but not the
   order of the ten between them, so swapping two of those would still compile. */
VEL_AT(TFacturaCliente, BaseImp1, 312); VEL_AT(TFacturaCliente, RecEq4, 400); VEL_AT(TFacturaCliente, Suplidos, 408);
VEL_AT(TFacturaCliente, SubcuentaVentas, 416); VEL_AT(TFacturaCliente, TipoOperacion, 424);
VEL_AT(TFacturaCliente, RectificaEjercicio, 432); VEL_AT(TFacturaCliente, RectificaPeriodo, 440);
VEL_AT(TFacturaCliente, Referencia, 448); VEL_AT(TFacturaCliente, ClienteNombre, 704);
/* The last text ends at 704 + 256 = 960, already divisible by eight, so nothing is added.
   InicializaHecho writes this same figure into Tamano. */
static_assert(sizeof(TFacturaCliente) == 960);

VEL_AT(TFacturaProveedor, Serie, 8); VEL_AT(TFacturaProveedor, Ano, 264); VEL_AT(TFacturaProveedor, Numero, 268);
VEL_AT(TFacturaProveedor, Fecha, 272); VEL_AT(TFacturaProveedor, FechaFiscal, 280); VEL_AT(TFacturaProveedor, Proveedor, 288);
VEL_AT(TFacturaProveedor, ProveedorSubcuenta, 292); VEL_AT(TFacturaProveedor, SubcuentaGasto, 548);
VEL_AT(TFacturaProveedor, NumFacProv, 804); VEL_AT(TFacturaProveedor, Retencion, 1064);
VEL_AT(TFacturaProveedor, TipoRetencion, 1072); VEL_AT(TFacturaProveedor, ImporteRetencion, 1080);
/* Sixteen amounts this time: 1088 + 15 x 8 = 1208 for the last, with Suplidos right behind it. */
VEL_AT(TFacturaProveedor, BaseImp1, 1088); VEL_AT(TFacturaProveedor, RecEq4, 1208); VEL_AT(TFacturaProveedor, Suplidos, 1216);
VEL_AT(TFacturaProveedor, TipoOperacion, 1224); VEL_AT(TFacturaProveedor, InversionSujetoPasivo, 1232);
VEL_AT(TFacturaProveedor, TotalBaseImponible, 1240); VEL_AT(TFacturaProveedor, TotalImporteIVA, 1248);
VEL_AT(TFacturaProveedor, Total, 1256); VEL_AT(TFacturaProveedor, RectificaEjercicio, 1264);
VEL_AT(TFacturaProveedor, RectificaPeriodo, 1272); VEL_AT(TFacturaProveedor, Referencia, 1280);
VEL_AT(TFacturaProveedor, ProveedorNombre, 1536); VEL_AT(TFacturaProveedor, AnalNivel1, 1792);
VEL_AT(TFacturaProveedor, DescuentoPP, 1800);
static_assert(sizeof(TFacturaProveedor) == 1808);

VEL_AT(TFacturaAcreedor, Serie, 8); VEL_AT(TFacturaAcreedor, Acreedor, 288); VEL_AT(TFacturaAcreedor, AcreedorSubcuenta, 292);
VEL_AT(TFacturaAcreedor, SubcuentaGasto, 548); VEL_AT(TFacturaAcreedor, NumFacAcre, 804); VEL_AT(TFacturaAcreedor, Retencion, 1064);
VEL_AT(TFacturaAcreedor, TipoRetencion, 1072); VEL_AT(TFacturaAcreedor, ImporteRetencion, 1080);
VEL_AT(TFacturaAcreedor, BaseImp1, 1088); VEL_AT(TFacturaAcreedor, TipoOperacion1, 1120); VEL_AT(TFacturaAcreedor, BaseImp2, 1128);
VEL_AT(TFacturaAcreedor, TipoOperacion4, 1240); VEL_AT(TFacturaAcreedor, Suplidos, 1248); VEL_AT(TFacturaAcreedor, TipoOperacion, 1256);
VEL_AT(TFacturaAcreedor, InversionSujetoPasivo, 1264); VEL_AT(TFacturaAcreedor, TotalBaseImponible, 1272);
VEL_AT(TFacturaAcreedor, Total, 1288); VEL_AT(TFacturaAcreedor, RectificaEjercicio, 1296);
VEL_AT(TFacturaAcreedor, RectificaPeriodo, 1304); VEL_AT(TFacturaAcreedor, Referencia, 1312);
VEL_AT(TFacturaAcreedor, AcreedorNombre, 1568);
static_assert(sizeof(TFacturaAcreedor) == 1824);

VEL_AT(TCobroFacCli, FacSerie, 8); VEL_AT(TCobroFacCli, FacAno, 264); VEL_AT(TCobroFacCli, FacFecha, 272);
VEL_AT(TCobroFacCli, FacTotal, 280); VEL_AT(TCobroFacCli, NumCobro, 288); VEL_AT(TCobroFacCli, ClienteCalle, 292);
VEL_AT(TCobroFacCli, Cliente, 296); VEL_AT(TCobroFacCli, Destino, 300); VEL_AT(TCobroFacCli, EsBanco, 556);
VEL_AT(TCobroFacCli, DestinoCuenta, 557); VEL_AT(TCobroFacCli, Fecha, 816); VEL_AT(TCobroFacCli, Importe, 824);
VEL_AT(TCobroFacCli, SubcuentaDestino, 832); VEL_AT(TCobroFacCli, Gastos, 1088);
static_assert(sizeof(TCobroFacCli) == 1096);

VEL_AT(TPagoFacProv, FacSerie, 8); VEL_AT(TPagoFacProv, FacTotal, 280); VEL_AT(TPagoFacProv, FacNumFacProv, 288);
VEL_AT(TPagoFacProv, NumPago, 544); VEL_AT(TPagoFacProv, Proveedor, 548); VEL_AT(TPagoFacProv, ProveedorSubcuenta, 552);
VEL_AT(TPagoFacProv, Origen, 808); VEL_AT(TPagoFacProv, EsBanco, 1064); VEL_AT(TPagoFacProv, OrigenCuenta, 1065);
VEL_AT(TPagoFacProv, Fecha, 1328); VEL_AT(TPagoFacProv, Importe, 1336); VEL_AT(TPagoFacProv, Gastos, 1344);
/* The two sizes are tied together so that a field added to one payment record alone does not pass
   when it changes the size. */
static_assert(sizeof(TPagoFacProv) == 1352 && sizeof(TPagoFacAcre) == sizeof(TPagoFacProv));

VEL_AT(TGastoBancario, Codigo, 8); VEL_AT(TGastoBancario, Fecha, 16); VEL_AT(TGastoBancario, Importe, 24);
VEL_AT(TGastoBancario, CajaBanco, 32); VEL_AT(TGastoBancario, CajaBancoCuenta, 288);
static_assert(sizeof(TGastoBancario) == 544);
/* The three renamed fields sit at the offsets of their supplier counterparts: 288, 548 and 552. */
VEL_AT(TPagoFacAcre, FacNumFacAcre, 288); VEL_AT(TPagoFacAcre, Acreedor, 548); VEL_AT(TPagoFacAcre, AcreedorSubcuenta, 552);

VEL_AT(TTesoreria, Codigo, 8); VEL_AT(TTesoreria, CajaBanco, 12); VEL_AT(TTesoreria, EsBanco, 268);
VEL_AT(TTesoreria, CajaBancoCuenta, 269); VEL_AT(TTesoreria, Fecha, 528); VEL_AT(TTesoreria, Vencimiento, 536);
VEL_AT(TTesoreria, Ingreso, 544); VEL_AT(TTesoreria, Importe, 552); VEL_AT(TTesoreria, CobroPago, 560);
VEL_AT(TTesoreria, BancoNombre, 816); VEL_AT(TTesoreria, ContraparteNombre, 1072); VEL_AT(TTesoreria, DetalleFacturas, 1328);
VEL_AT(TTesoreria, Cartera, 1584); VEL_AT(TTesoreria, CarteraCobroCuenta, 1585); VEL_AT(TTesoreria, CarteraPagoCuenta, 1841);
VEL_AT(TTesoreria, PagareNumero, 2097);
static_assert(sizeof(TTesoreria) == 2360);

VEL_AT(TRemesa, Codigo, 8); VEL_AT(TRemesa, CajaBanco, 12); VEL_AT(TRemesa, EsBanco, 268); VEL_AT(TRemesa, CajaBancoCuenta, 269);
VEL_AT(TRemesa, FechaCargo, 528); VEL_AT(TRemesa, Importe, 536); VEL_AT(TRemesa, Gastos, 544); VEL_AT(TRemesa, CobroPago, 552);
VEL_AT(TRemesa, BancoNombre, 808); VEL_AT(TRemesa, ContrapartesNombre, 1064);
static_assert(sizeof(TRemesa) == 1320);

VEL_AT(TDetalleFacturaAcreedor, IVA, 8); VEL_AT(TDetalleFacturaAcreedor, RecEq, 24);
VEL_AT(TDetalleFacturaAcreedor, TipoOperacion, 32); VEL_AT(TDetalleFacturaAcreedor, SubcuentaGasto, 40);
VEL_AT(TDetalleFacturaAcreedor, Suplidos, 48); VEL_AT(TDetalleFacturaAcreedor, AnalNivel1, 52);
/* The last int32_t ends at 56 exactly, so consecutive lines in an array lie 56 bytes apart with no
   filler at the end. */
static_assert(sizeof(TDetalleFacturaAcreedor) == 56);
/* The embedded text fills 28 to 283, which leaves FacNumero on 284, a multiple of four, without
   padding. */
VEL_AT(TDetalleTesoreria, SubcuentaContraparte, 16); VEL_AT(TDetalleTesoreria, FacAno, 24); VEL_AT(TDetalleTesoreria, FacSerie, 28);
VEL_AT(TDetalleTesoreria, FacNumero, 284); VEL_AT(TDetalleTesoreria, FacturaSContraparte, 288); VEL_AT(TDetalleTesoreria, Importe, 296);
static_assert(sizeof(TDetalleTesoreria) == 304);
VEL_AT(TDetalleRemesa, SubcuentaContraparte, 16); VEL_AT(TDetalleRemesa, Concepto, 24);
VEL_AT(TDetalleRemesa, ConceptoSContraparte, 32); VEL_AT(TDetalleRemesa, Importe, 40);
/* This is also the step between entries: the line at index 10 starts 480 bytes into the array. */
static_assert(sizeof(TDetalleRemesa) == 48);
#undef VEL_AT
#endif

#endif /* VELMORA_REGISTROSHECHOS_H */
