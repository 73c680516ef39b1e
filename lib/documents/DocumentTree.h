#pragma once
// The document register as a tree, without a window: the six views, their register index,
// which records they take, group and document labels with the replacements for empty values,
// and the build into an item model. The window shows the model in its tree and drives the
// progress through the callback; tests and the benchmark use the builder alone.
//
// A document node keeps its record's bookmark and the file name derived at build time, so
// that drawing a node tests that file without moving the register (a repaint during an edit
// must never move the edited record).

#include "BTRVTables.h"

#include <QStandardItemModel>
#include <QStringList>

#include <functional>

namespace archivon {

// The views in the order of the "Kategorie" combo.
enum TDocView { dvKunden = 0, dvLieferanten, dvMitarbeiter, dvProjekte, dvKategorie, dvDatum };
constexpr int DocViewCount = 6;

// State images of the nodes (the image list holds group, file present, file missing, unchecked).
enum TDocNodeImage { niNone = 0, niGroup = 1, niFilePresent = 2, niFileMissing = 3, niUnchecked = 5 };

// Item data roles of the nodes.
enum TDocNodeRole {
  DocBookmarkRole = Qt::UserRole + 1,  // QByteArray: the register record (document nodes)
  DocFileRole,                         // QString: the document's file as derived at build time
  DocStateImageRole,                   // int: TDocNodeImage
};

// The view's name ("Kunden" ... "Datum"); empty outside 0-5.
QString DocViewName(int view);
QStringList DocViewNames();
// A date text of the register (whole day count since 30.12.1899) as "dd.mm.yyyy"; "(Kein
// Datum)" when the text is no number.
QString FormatDocDate(const QString& dayCountText);

class TDocTreeBuilder {
 public:
  explicit TDocTreeBuilder(btrv::TBTRVTable& doc) : FDoc(doc) {}

  void SetView(int view) { FView = view < 0 || view >= DocViewCount ? dvKategorie : view; }
  int View() const { return FView; }
  // The account key of a window opened for an account, and whether its button is down.
  void SetAccountFilter(const QString& key, bool on) { FFilterKey = key.trimmed(), FFilterOn = on; }

  // Selects the view's register index and positions on its first possible key; notes whether
  // that found a record.
  bool SelectViewIndex();
  bool Found() const { return FFound; }
  // Whether the current record belongs to the view.
  bool RecordMatchesView() const;

  // Progress: records walked so far and the file's record count; called after every 10th
  // record (and once at the start with 0). Returning false stops the build (the window closes).
  using TProgress = std::function<bool(int walked, int total)>;

  // Clears the model and builds it: root with the view's name, groups, documents. Fills the
  // category and salutation lists (trimmed, each once). Returns the records walked; Total
  // (when given) receives the file's record count. A closed register leaves the root alone.
  int Build(QStandardItemModel& model, QStringList* categories = nullptr, QStringList* salutations = nullptr,
            const TProgress& progress = {}, int* total = nullptr);

  // Whether the node's document file exists, tested on the name noted at build time; sets the
  // node's state image to 2 or 3. Other nodes: false, unchanged.
  static bool NodeFileExists(QStandardItem* node);

 private:
  QString Text(const char* field) const;

  btrv::TBTRVTable& FDoc;
  int FView = dvKategorie;
  QString FFilterKey;
  bool FFilterOn = false;
  bool FFound = false;
};

}  // namespace archivon
