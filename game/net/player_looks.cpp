/*
 * Holds the colour and hat tables and maps any integer onto a valid entry, so callers can pass
 * stored or stepped indexes unchecked.
 */
#include "game/net/player_looks.h"

#include "game/net/net.h"

namespace game::looks {

const std::array<eng::Color, COLOR_COUNT> COLORS = {{
    {0.85f, 0.35f, 0.3f},
    {0.3f, 0.55f, 0.9f},
    {0.35f, 0.75f, 0.4f},
    {0.9f, 0.75f, 0.3f},
    {0.7f, 0.45f, 0.85f},
    {0.95f, 0.55f, 0.2f},
    {0.25f, 0.75f, 0.75f},
    {0.95f, 0.5f, 0.7f},
    {0.92f, 0.92f, 0.9f},
    {0.3f, 0.3f, 0.35f},
}};
// Same order as COLORS: one index picks both.
const std::array<const char*, COLOR_COUNT> COLOR_NAMES = {"Красный", "Синий",    "Зелёный", "Жёлтый", "Фиолетовый",
                                                          "Оранжевый", "Бирюзовый", "Розовый", "Белый",  "Чёрный"};
const std::array<const char*, HAT_COUNT> HATS = {"Соломенная шляпа",    "Бандана",         "Кепка",    "Шлем",
                                                 "Капитанская фуражка", "Повязка с пером", "Без шапки"};

// The second modulo handles negatives: -1 of 10 gives 9.
static int wrap(int i, int n) { return ((i % n) + n) % n; }
int wrap_color(int i) { return wrap(i, COLOR_COUNT); }
int wrap_hat(int i) { return wrap(i, HAT_COUNT); }

eng::Color color_for(int peer) {
    // Used without a Net: peers 1 and 11 both get colour 0.
    int c = std::max(peer, 1) - 1;
    if (Net* n = Net::get()) c = n->look_of(peer).color;
    return COLORS[static_cast<size_t>(wrap_color(c))];
}

}  // namespace game::looks
