#pragma once

#include "catalog/products_screen_state.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace tarvo::data {
class DatabaseService;
}

namespace tarvo::catalog {

class CategoryService;
class ModifierService;
class ProductStore;
class RecipeStore;

// What the category, modifier and recipe editors work with; the pointers must outlive every editor
// opened with them. mayWrite is asked right before each write; without its yes nothing is written.
struct CatalogEditorServices {
    data::DatabaseService* database = nullptr;
    ProductStore* products = nullptr;
    CategoryService* categories = nullptr;
    RecipeStore* recipes = nullptr;
    ModifierService* modifiers = nullptr;
    CatalogWriteCheck mayWrite;
};

namespace ui {

// Asks the write check; a refusal shows the red refusal on the view when it is still there.
QCoro::Task<bool> allowCatalogWrite(CatalogWriteCheck check, QPointer<QWidget> view);

} // namespace ui

} // namespace tarvo::catalog
