// KX_ProjectCard: create a project or edit its head and prices.
#include "Actions.h"
#include "ProjectCard.h"

namespace {

// The head form posts Action saveProject; the price forms Price 0, the
// price window opens with Price 1. The head page answers when no price is
// asked for.
// The Price values.
enum PriceAction : int { kPriceSave = 0, kPriceShow = 1 };

const ActionTable kHeadActions("Action", {
    {"", Access::Read, Who::AnyUser, nullptr},
    {"showPType", Access::Read, Who::AnyUser, showProjectType},
    // A new project by a leader; an existing one by its leader (the save checks).
    {"saveProject", Writes::stamped(loadHeadForm), Who::Leaders, saveHead, Refusal{printRefusedHeadSave}},
}, Refusal{printRefusedCard});
// Prices are the administrator's and the project leader's: another leader
// reads them no more than the report builder shows them to him.
const ActionTable kPriceActions("Price", {
    {"", Access::Read, Who::AnyUser, showHeadPage},
    {codeText(kPriceShow), Access::Read, Who::ProjectLeader, showPrices, Refusal{printRefusedPrices}},
    {codeText(kPriceSave), Writes::stamped(loadPricesForm), Who::ProjectLeader, saveAndShowPrices, Refusal{printRefusedPrices}},
});

}  // namespace

int main(int argc, char** argv) {
    static const RequestOptions kOptions = [] {
        RequestOptions o;
        return o;
    }();
    return runCgi(argc, argv,
                  [] { return runActions("KX_ProjectCard", {&kHeadActions, &kPriceActions}, kOptions); });
}
