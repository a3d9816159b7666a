/*
 * Turns one aimed target into the ring's fill and the prompt's text. The target's kind picks one
 * case, which reads the fields that belong to it and joins the name, the numbers and the action
 * that fits the tool in hand. The rounding helpers and the wood counter feed those texts. Nothing
 * is kept between calls, so the same target, tool and device give the same result.
 */
#include "game/ui/aim_prompt.h"
#include "engine/core/text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace game {

namespace {

// Health rounds up, so 0.2 points left reads 1 and not 0. The tiny offset keeps float noise such
// as 50.0000000001 from reading 51.
int up(double v) { return static_cast<int>(std::ceil(v - 1e-9)); }
// Maxima and percentages round down; the offset lets 49.9999999999 still read 50.
int whole(double v) { return static_cast<int>(std::floor(v + 1e-9)); }

}  // namespace

std::string wood_count_text(int n) {
    // Russian picks the noun by the last digit, except for 11 to 14: 21 takes "дерево" and 22
    // "дерева", but 11 and 12 take "деревьев".
    int m10 = n % 10, m100 = n % 100;
    const char* word = "деревьев";
    if (m10 == 1 && m100 != 11)
        word = "дерево";
    else if (m10 >= 2 && m10 <= 4 && (m100 < 12 || m100 > 14))
        word = "дерева";
    return std::to_string(n) + " " + word;
}

AimView aim_prompt(const AimTarget& t, int tool, bool touch) {
    AimView v;
    // A touch screen has no mouse: its attack button does what the left button does.
    const std::string hit = touch ? "«Удар»" : "ЛКМ";
    // The ring starts as the health fraction. The kinds without health, NONE, FORAGE and DIG,
    // overwrite it below.
    v.ring = t.ratio;
    switch (t.kind) {
    case AimTarget::NONE:
        v.ring = 0.0;
        break;
    case AimTarget::CREATURE: v.text = t.name + "  •  " + hit + " — бить"; break;
    case AimTarget::STRUCTURE: v.text = eng::format("%s  %d / %d", t.name.c_str(), up(t.hp), whole(t.max_hp)); break;
    case AimTarget::TURRET: {
        // Rounding down keeps the percentage behind the gun: a reload of 0.996 reads 99%, and
        // "заряжен" waits for 1.
        std::string state = t.reload >= 1.0 ? std::string("заряжен")
                                            : eng::format("перезарядка %d%%", whole(std::clamp(t.reload, 0.0, 1.0) * 100.0));
        v.text = eng::format("%s  %d / %d  •  %s", t.name.c_str(), up(t.hp), whole(t.max_hp), state.c_str());
        // Half a point of slack: at 99.6 of 100 no repair is offered.
        if (t.hp < t.max_hp - 0.5)
            v.text += tool == 0 ? "\n" + hit + " — починить (" + wood_count_text(t.repair_wood) + ")"
                                : std::string("\n1 — взять топор, чтобы починить");
        break;
    }
    case AimTarget::SHIPYARD: {
        const char* key = touch ? "«Верфь»" : "E";
        if (t.ship_broken)
            v.text = eng::format("Верфь разбита  •  %s — починить", key);
        else
            v.text = eng::format("Верфь  %d / %d  •  корабль: этап %d / %d  •  %s — открыть", up(t.hp), whole(t.max_hp),
                                 t.ship_stage, t.stage_count, key);
        break;
    }
    case AimTarget::DOUSED_TORCH: v.text = "Факел погас  •  " + hit + " — зажечь"; break;
    case AimTarget::ROCK:
        // The action is written first and the ore's name put before it, so both tools' texts serve
        // plain and ore rocks alike.
        v.text = tool == 2 ? hit + " — дробить камень" : "3 — взять кирку";
        if (t.ore) v.text = "Рудная глыба (железная руда)  •  " + v.text;
        break;
    case AimTarget::TREE:
        v.text = tool == 0 ? hit + " — рубить" : "1 — взять топор";
        // Ancient is tested first, so a tree with both flags reads as the oak.
        if (t.ancient)
            v.text = "Вековой дуб  •  " + v.text + "  (вековое бревно — на мачту)";
        else if (t.snag)
            v.text = "Сухостой (смола)  •  " + v.text;
        break;
    case AimTarget::FORAGE: {
        // Struck with any tool; an empty one says so rather than taking blows for nothing.
        v.ring = t.full ? 1.0 : 0.0;
        if (t.forage == "hive")
            v.text = t.full ? "Улей  •  " + hit + " — собрать мёд" : "Улей пуст — мёд ещё не набрался";
        else if (t.forage == "berry")
            v.text = t.full ? "Малина  •  " + hit + " — собрать ягоды" : "Куст обобран — ягоды ещё не созрели";
        else if (t.forage == "gullnest")
            v.text = t.full ? "Гнездо чаек  •  " + hit + " — взять яйца" : "Гнездо пусто";
        break;
    }
    case AimTarget::DIG: {
        // Full for each material but stone, including those that cannot be dug. A word not in this
        // chain leaves the text empty.
        v.ring = 1.0;
        const std::string& d = t.dig;
        if (d == "sand")
            v.text = hit + " — копать песок";
        else if (d == "stone") {
            // The ring empties as the digging goes on: progress 0.25 leaves 0.75.
            v.ring = 1.0 - std::clamp(t.dig_progress, 0.0, 1.0);
            v.text = hit + (tool == 2 ? " — копать камень" : " — копать камень (киркой быстрее — 3)");
        } else if (d == "peat")
            v.text = hit + " — копать торф (топливо для факелов)";
        else if (d == "deep") v.text = "Глубже не прокопать";
        else if (d == "roots") v.text = "Мешают корни дерева";
        else if (d == "rock") v.text = "Мешает валун — разбей киркой (3)";
        else if (d == "crag") v.text = "Скала — не прокопать";
        else if (d == "water") v.text = "Здесь вода";
        else if (d == "camp") v.text = "У костра копать нельзя";
        else if (d == "filling") v.text = "Яма засыпается…";
        break;
    }
    }
    return v;
}

}  // namespace game
