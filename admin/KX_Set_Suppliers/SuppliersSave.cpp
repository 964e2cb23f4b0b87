// Saving a supplier's own columns; contacts and deletes are the shared
// register's.
#include "Suppliers.h"

void SuppliersRequest::readOwner(FormCheck& check) { readRegisterTexts(check, kDelivererTexts, sent); }

const FieldLabels& SuppliersRequest::ownerLabels() const {
    static const FieldLabels labels = registerTextLabels(kDelivererTexts);
    return labels;
}

void SuppliersRequest::keepTypedOwner() { keepTypedTexts(kDelivererTexts, deliverer); }

int SuppliersRequest::storeOwner() {
    const bool creating = ownerId == 0;
    return storeRegisterOwner(*this, sent["Company"], [&]() -> std::optional<Sql> {
        return sqlf("UPDATE KX_Deliverers SET ? WHERE DelivID = ?", registerTextsSet(kDelivererTexts, sent, creating),
                    ownerId);
    });
}
