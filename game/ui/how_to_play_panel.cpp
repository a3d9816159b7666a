#include "game/ui/how_to_play_panel.h"

#include <cmath>

#include "engine/input/input_event.h"
#include "engine/scene/tween.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/center_container.h"
#include "engine/ui/label.h"
#include "engine/ui/margin_container.h"
#include "engine/ui/scroll_container.h"
#include "engine/ui/tab_container.h"
#include "game/core/boss_calendar.h"
#include "game/creatures/bear.h"
#include "game/creatures/enemy_spawner.h"
#include "game/creatures/mole_crab.h"
#include "game/ui/controls_info.h"
#include "game/visual/menu_kit.h"
#include "game/visual/menu_kit.h"
#include "game/visual/ui_theme.h"

namespace game {

using eng::Color;
using eng::Vec2;

namespace {
constexpr Color WOOD{0.55f, 0.36f, 0.2f};
constexpr Color SEA{0.3f, 0.62f, 0.9f};
constexpr Color GOLDEN{1.0f, 0.8f, 0.4f};
constexpr Color ICE{0.55f, 0.8f, 1.0f};
constexpr Color GREEN{0.45f, 0.8f, 0.4f};
constexpr Color ORANGE{1.0f, 0.6f, 0.25f};
}  // namespace

const std::vector<HowToPlayPanel::Topic> HowToPlayPanel::STEPS = {
    {"day", "1. День: собирай",
     "Топор рубит деревья, лопата копает песок и землю, кирка бьёт камень. Днём остров спокоен — запасайся, пока светло."},
    {"up", "2. Улучшай инструменты",
     "На клавишу улучшения инструменты становятся крепче: больше добычи за удар и сильнее удар по врагам."},
    {"turret", "3. Строй оборону",
     "В магазине — турели, факелы и стены лагеря. Турели стреляют сами; за пережитую ночь они приносят монеты, а монеты дают и враги."},
    {"night", "4. Ночь: защищай костёр",
     "Ночью враги идут к костру лагеря. Если его разрушат или погибнешь ты — забег окончен."},
    {"tide", "5. Большой прилив",
     "Каждую ночь море поднимается на 25–35 см. К 15-й ночи суши остаётся около трети, к 20-й — лишь вершина, а дальше вода забирает всё."},
    {"ship", "6. Строй корабль",
     "Поставь верфь (одна на остров) и вкладывай в неё ресурсы: корабль строится в шесть этапов."},
    {"kraken", "7. Плыви на Большую землю",
     "Готовый корабль уходит к Большой земле. По пути его ждёт Кракен — отбейся гарпуном и пушкой и доплыви."},
};

namespace {
// "босс: 5-я, 10-я, 15-я ночь…" from the boss's calendar.
std::string boss_nights(int first, int every) {
    std::string s = "босс: ";
    for (int i = 0; i < 3; ++i) s += std::to_string(first + i * every) + (i < 2 ? "-я, " : "-я ночь…");
    return s;
}

// "с 3-й ночи": the first night whose plan brings the kind (its count in the spawner's plan).
std::string from_night(int (*count)(int64_t)) {
    for (int d = 1; d <= 100; ++d)
        if (count(d) > 0) return "с " + std::to_string(d) + "-й ночи";
    return "";
}
}  // namespace

const std::vector<HowToPlayPanel::Creature> HowToPlayPanel::ENEMIES = {
    {"Краб-зомби",
     from_night(EnemySpawner::crab_count),
     {0.85f, 0.35f, 0.3f},
     "Медленный, но идёт толпой прямо к лагерю. Главная цель турелей."},
    {"Тень",
     from_night(EnemySpawner::shadow_count),
     {0.5f, 0.4f, 0.7f},
     "Боится огня: факелы вокруг лагеря не подпускают её близко."},
    {"Каменный голем",
     from_night(EnemySpawner::golem_count),
     {0.6f, 0.6f, 0.62f},
     "Крепкий и тяжёлый, бросает валуны. Кирка наносит ему двойной урон."},
    {MoleCrab::NAME,
     from_night(EnemySpawner::mole_count),
     {0.7f, 0.5f, 0.3f},
     "Подкапывается к лагерю. В яме на его пути он застревает и получает больше урона."},
    {"Светлячок",
     from_night(EnemySpawner::firefly_count),
     {0.9f, 0.9f, 0.4f},
     "Летит к горящим факелам и гасит их; без факелов кружит над тобой и жалит. Погасший факел зажигай снова (ЛКМ)."},
    {"Паук",
     from_night(EnemySpawner::spider_count),
     {0.45f, 0.4f, 0.35f},
     "Быстрый, плюётся паутиной, в которой вязнешь. Днём сторожит гнёзда в нагорье: разбей гнездо — выпадет шёлк."},
    {"Кабан",
     from_night(EnemySpawner::boar_count),
     {0.6f, 0.4f, 0.3f},
     "Ночью вырывается из земли у леса и с разгона таранит постройки."},
    {"Летучая мышь",
     from_night(EnemySpawner::bat_count),
     {0.4f, 0.35f, 0.45f},
     "Вылетает из пещер и с высот, выбирает одного и кусает сверху; в свет костра и факелов не залетает."},
    {"Взрывной краб",
     from_night(EnemySpawner::bomber_count),
     {1.0f, 0.5f, 0.2f},
     "Шипит фитилём и взрывается у стен. Лопата оглушает его и гасит фитиль."},
    {KingCrabNights::NAME,
     boss_nights(KingCrabNights::FIRST, KingCrabNights::EVERY),
     {0.95f, 0.3f, 0.25f},
     "Спереди прикрыт клешнёй-щитом — бей в бока и спину, а после рывка он открыт. Его панцирь нужен для корабля."},
    {SpiderQueenBoss::NAME,
     "босс логова в нагорье",
     {0.5f, 0.3f, 0.5f},
     "Охраняет своё логово. После неё остаётся шёлк для паруса."},
    {Bear::NAME, "медведь в сосновом лесу", {0.55f, 0.35f, 0.2f}, "Очень силён. Его шкура согревает — из неё шьют шубу."},
    {GreatMoleNights::NAME,
     boss_nights(GreatMoleNights::FIRST, GreatMoleNights::EVERY),
     {0.8f, 0.55f, 0.3f},
     "Роет под землёй — следи за трещинами и бей, когда вынырнет. Яма на его пути — ловушка. Его коготь нужен для корабля."},
    {"Кракен",
     "последний босс, в море",
     {0.4f, 0.75f, 0.6f},
     "Встречает корабль на пути к Большой земле. Бей по щупальцам и в глаз."},
};

const std::vector<HowToPlayPanel::Topic> HowToPlayPanel::TIDE = {
    {"camp", "Переноси лагерь выше", "Через магазин лагерь можно перенести на место повыше, пока вода не дошла до костра."},
    {"swim", "Вода и дыхание", "В глубокой воде держи прыжок, чтобы плыть. Под водой кончается дыхание — следи за полоской."},
    {"note", "Записки в бутылках", "Море выносит бутылки на берег. Подойди, чтобы прочитать записку; все найденные — в меню паузы."},
};

const std::vector<HowToPlayPanel::Topic> HowToPlayPanel::BIOMES = {
    {"oak", "Остров по высоте", "Ниже всего — болото, выше — луга и лес, на вершине — нагорье. Прилив забирает их снизу вверх."},
    {"swim", "Болотистая низина", "Здесь добывают торф для факелов и смолу; первые ночи прилива затопят её."},
    {"oak", "Луга и лес", "Больше всего деревьев и места для лагеря."},
    {"up", "Нагорье и сосняк", "Камень и руда для крепких инструментов; в сосновом лесу живёт медведь."},
    {"up", "Паучьи гнёзда", "Гнёзда в нагорье выпускают пауков, пока их не разрушить."},
    {"up", "Логово королевы", "Глубоко в нагорье живёт королева пауков."},
    {"coin", "Паучий шёлк", "Шёлк королевы и гнёзд идёт на парус корабля."},
};

const std::vector<HowToPlayPanel::Creature> HowToPlayPanel::BEASTS = {
    {"Медведь", "сосновый лес", {0.55f, 0.35f, 0.2f}, "Опасен вблизи, но его шкура даёт шубу и ковёр для лагеря."},
    {"Кабаны",
     "лес и луга",
     {0.6f, 0.4f, 0.3f},
     "Днём пасутся стадом; подойдёшь близко или ударишь одного — бросается всё стадо. Дают мясо."},
    {"Летучие мыши",
     "пещеры",
     {0.4f, 0.35f, 0.45f},
     "Висят под сводами пещер; подойдёшь близко или ударишь одну — взлетает вся стая."},
    {"Чайки", "берег", {0.9f, 0.9f, 0.9f}, "Кружат над берегом и вьют гнёзда с яйцами."},
    {"Пещеры", "склоны", {0.5f, 0.5f, 0.55f}, "Внутри — камень и руда, но и летучие мыши."},
    {"Собирательство", "по всему острову", {0.85f, 0.5f, 0.5f}, "Ульи дают мёд, кусты — малину, гнёзда чаек — яйца."},
    {"Лечение",
     "в любой момент",
     {0.5f, 0.85f, 0.5f},
     "Бинт +50, мёд +35, мясо +20, яйца +15, малина +10; у костра раны затягиваются сами."},
    {"Медвежья шкура", "трофей медведя", {0.65f, 0.45f, 0.3f}, "В магазине из неё шьют шубу или стелют ковёр в лагере."},
};

const std::vector<HowToPlayPanel::Topic> HowToPlayPanel::SHIP = {
    {"ship", "Верфь", "Ставится через магазин, одна на остров. Подойди и вкладывай ресурсы."},
    {"ship", "Шесть этапов", "Каждый этап требует своего: дерева, камня, смолы, парусины и трофеев."},
    {"oak", "Древние дубы", "Толстые брёвна древних дубов нужны для корпуса."},
    {"enemy", "Трофеи боссов", "Некоторые этапы требуют трофеев, которые остаются после боссов."},
    {"night", "Защищай верфь", "Ночью враги бьют и по верфи; повреждённую верфь можно починить."},
    {"ship", "Отплытие", "Когда корабль готов, спусти его на воду и отправляйся."},
    {"kraken", "Знаки Кракена", "Тень под водой и чернила — он рядом. Щупальца хватают корабль и людей."},
    {"kraken", "Шторм и бой", "В шторм Кракен нападает всерьёз: гарпун и пушка — твоё оружие."},
    {"kraken", "Последний рывок", "Добравшись до глаза, добей чудовище и плыви дальше."},
    {"night", "Бесконечный режим", "После победы можно вернуться на остров и выживать, сколько хватит сил."},
};

const std::vector<HowToPlayPanel::Topic> HowToPlayPanel::TRADE = {
    {"trade", "Торговец Сава", "Время от времени к берегу причаливает лодка торговца и стоит недолго."},
    {"trade", "Товары", "У лодки можно купить бинты, инструменты и редкие материалы."},
    {"coin", "Продажа, обмен, заказ", "Сава покупает лишнее, меняет одно на другое и привозит заказанное."},
};

HowToPlayPanel::HowToPlayPanel() { set_name("HowToPlayPanel"); }
HowToPlayPanel::~HowToPlayPanel() = default;

int HowToPlayPanel::rows_on(int tab) const {
    return tab >= 0 && tab < static_cast<int>(_rows.size()) ? _rows[static_cast<size_t>(tab)] : 0;
}

void HowToPlayPanel::_row(eng::Control* page, const std::string& icon, const Color& tint, const std::string& head,
                          const std::string& text) {
    auto* row = page->add<eng::HBoxContainer>();
    row->add_theme_constant_override("separation", 14);
    auto* pic = row->add<DrawnControl>();
    pic->set_custom_minimum_size(Vec2(56.0f, 56.0f));
    pic->set_v_size_flags(eng::SIZE_SHRINK_BEGIN);
    pic->set_mouse_filter(eng::MouseFilter::IGNORE);
    pic->on_draw = [icon, tint](DrawnControl& c) { draw_icon(c, icon, tint); };
    auto* col = row->add<eng::VBoxContainer>();
    col->add_theme_constant_override("separation", 2);
    col->set_h_size_flags(eng::SIZE_EXPAND_FILL);
    menu_kit::add_label(col, head, 21, UITheme::TEXT, true);
    eng::Label* p = menu_kit::add_label(col, text, 17, UITheme::DIM);
    p->set_autowrap(true);
    p->set_custom_minimum_size(Vec2(640.0f, 0.0f));
}

void HowToPlayPanel::_ready() {
    eng::VBoxContainer* col = _frame("Как играть", 0.55f, Vec2(820.0f, 470.0f));
    _tabs->add_theme_font_size_override("font_size", 18);

    auto topics = [&](const char* tab, const std::vector<Topic>& rows, const Color& tint) {
        eng::Control* p = _page(tab, 12);
        for (const Topic& t : rows) _row(p, t.icon, tint, t.head, t.text);
        _rows.push_back(static_cast<int>(rows.size()));
    };
    auto creatures = [&](const char* tab, const std::vector<Creature>& rows) {
        eng::Control* p = _page(tab, 12);
        for (const Creature& c : rows) _row(p, "enemy", c.tint, c.name + "  ·  " + c.when, c.text);
        _rows.push_back(static_cast<int>(rows.size()));
    };
    topics(TABS[0], STEPS, GOLDEN);
    creatures(TABS[1], ENEMIES);
    topics(TABS[2], TIDE, ICE);
    topics(TABS[3], BIOMES, GREEN);
    creatures(TABS[4], BEASTS);
    topics(TABS[5], SHIP, ORANGE);
    topics(TABS[6], TRADE, GOLDEN);
    eng::Control* keys = _page(TABS[7], 12);
    ControlsInfo::fill(keys, false);
    _rows.push_back(static_cast<int>(ControlsInfo::GROUPS.size()));

    auto* ok_row = col->add<eng::CenterContainer>();
    _ok = ok_row->add<eng::Button>("Понятно");
    _ok->set_custom_minimum_size(Vec2(240.0f, 50.0f));
    menu_kit::wire_button(_ok);
    _ok->pressed.connect(this, [this] { close(); });
    _ok->grab_focus();

    menu_kit::fade_in(_panel, 0.2);
    eng::Handle<eng::Control> h(_panel);
    _panel->create_tween()
        ->tween_method<float>(
            [h](const float& k) {
                if (eng::Control* p = h.get()) {
                    p->set_pivot_offset(p->get_size() * 0.5f);
                    p->set_scale(Vec2(k));
                }
            },
            0.97f, 1.0f, 0.25)
        .set_trans(eng::Trans::BACK)
        .set_ease(eng::Ease::OUT);
}

void HowToPlayPanel::draw_icon(DrawnControl& c, const std::string& key, const Color& tint) {
    const Vec2 o(28.0f, 28.0f);
    c.draw_circle(o, 26.0f, Color(1, 1, 1, 0.06f));
    const Color acc = UITheme::ACCENT;
    auto wave = [&](float y, float a) {
        std::vector<Vec2> pts;
        for (int i = 0; i <= 12; ++i) pts.emplace_back(8.0f + 40.0f * i / 12.0f, y + 2.5f * std::sin(i * 1.1f));
        Color s = SEA;
        s.a = a;
        c.draw_polyline(pts, s, 2.5f, true);
    };
    if (key == "day") {
        c.draw_line(Vec2(8, 44), Vec2(48, 44), WOOD, 3.0f);
        c.draw_circle(Vec2(28, 24), 8.0f, Color(1.0f, 0.85f, 0.35f));
        for (int i = 0; i < 8; ++i) {
            const float a = i * eng::TAU / 8.0f;
            const Vec2 d(std::cos(a), std::sin(a));
            c.draw_line(Vec2(28, 24) + d * 11.0f, Vec2(28, 24) + d * 15.0f, Color(1.0f, 0.85f, 0.35f), 2.0f);
        }
    } else if (key == "up") {
        c.draw_line(Vec2(18, 46), Vec2(32, 22), WOOD, 4.0f);
        c.draw_colored_polygon({Vec2(26, 18), Vec2(40, 16), Vec2(38, 26)}, SEA);
        c.draw_line(Vec2(44, 44), Vec2(44, 28), acc, 3.0f);
        c.draw_colored_polygon({Vec2(38, 30), Vec2(50, 30), Vec2(44, 22)}, acc);
    } else if (key == "turret") {
        c.draw_line(Vec2(28, 30), Vec2(18, 48), WOOD, 3.0f);
        c.draw_line(Vec2(28, 30), Vec2(38, 48), WOOD, 3.0f);
        c.draw_line(Vec2(14, 28), Vec2(44, 28), WOOD, 4.0f);
        c.draw_arc(Vec2(40, 28), 12.0f, -1.3f, 1.3f, 12, Color(0.7f, 0.7f, 0.72f), 2.5f);
    } else if (key == "night") {
        c.draw_circle(Vec2(26, 22), 12.0f, Color(0.95f, 0.92f, 0.75f));
        c.draw_circle(Vec2(32, 18), 11.0f, Color(0.1f, 0.12f, 0.18f));
        c.draw_circle(Vec2(22, 42), 2.5f, ORANGE);
        c.draw_circle(Vec2(32, 42), 2.5f, ORANGE);
    } else if (key == "tide") {
        wave(20.0f, 1.0f);
        wave(30.0f, 0.7f);
        wave(40.0f, 0.4f);
    } else if (key == "swim") {
        wave(32.0f, 1.0f);
        wave(42.0f, 0.6f);
        c.draw_circle(Vec2(28, 22), 7.0f, Color(0.95f, 0.8f, 0.65f));
    } else if (key == "camp") {
        c.draw_line(Vec2(14, 46), Vec2(38, 36), WOOD, 4.0f);
        c.draw_line(Vec2(14, 36), Vec2(38, 46), WOOD, 4.0f);
        c.draw_colored_polygon({Vec2(20, 38), Vec2(26, 20), Vec2(32, 38)}, ORANGE);
        c.draw_line(Vec2(44, 46), Vec2(44, 14), WOOD, 2.0f);
        c.draw_colored_polygon({Vec2(44, 14), Vec2(54, 18), Vec2(44, 22)}, acc);
    } else if (key == "note") {
        c.draw_colored_polygon({Vec2(10, 24), Vec2(38, 22), Vec2(46, 28), Vec2(38, 34), Vec2(10, 34)}, Color(0.3f, 0.65f, 0.4f, 0.85f));
        c.draw_rect(eng::Rect2(46, 26, 6, 4), WOOD);
        c.draw_rect(eng::Rect2(16, 26, 16, 5), Color(0.95f, 0.9f, 0.75f));
    } else if (key == "ship") {
        wave(48.0f, 0.7f);
        c.draw_colored_polygon({Vec2(10, 36), Vec2(46, 36), Vec2(40, 44), Vec2(16, 44)}, WOOD);
        c.draw_line(Vec2(28, 36), Vec2(28, 10), WOOD, 2.5f);
        c.draw_colored_polygon({Vec2(30, 12), Vec2(44, 32), Vec2(30, 32)}, Color(0.95f, 0.92f, 0.85f));
    } else if (key == "kraken") {
        std::vector<Vec2> arm;
        for (int i = 0; i <= 14; ++i) {
            const float k = i / 14.0f;
            arm.emplace_back(14.0f + 20.0f * k + 8.0f * std::sin(k * 5.0f), 48.0f - 34.0f * k);
        }
        c.draw_polyline(arm, tint, 5.0f, true);
        for (int i = 2; i < 14; i += 3) c.draw_circle(arm[static_cast<size_t>(i)] + Vec2(3, 0), 1.5f, Color(1, 0.85f, 0.85f));
        c.draw_circle(Vec2(42, 22), 6.0f, Color(1.0f, 0.9f, 0.3f));
        c.draw_circle(Vec2(42, 22), 2.5f, Color(0.05f, 0.05f, 0.05f));
        wave(50.0f, 0.8f);
    } else if (key == "trade") {
        wave(48.0f, 0.7f);
        c.draw_colored_polygon({Vec2(10, 38), Vec2(42, 38), Vec2(36, 44), Vec2(16, 44)}, WOOD);
        c.draw_line(Vec2(16, 38), Vec2(16, 24), WOOD, 2.0f);
        c.draw_line(Vec2(34, 38), Vec2(34, 24), WOOD, 2.0f);
        c.draw_rect(eng::Rect2(12, 20, 26, 5), Color(0.8f, 0.3f, 0.25f));
        c.draw_line(Vec2(46, 46), Vec2(46, 20), WOOD, 2.0f);
        c.draw_circle(Vec2(46, 18), 3.5f, Color(1.0f, 0.8f, 0.4f));
    } else if (key == "coin") {
        c.draw_circle(o, 14.0f, Color(0.75f, 0.55f, 0.15f));
        c.draw_circle(o, 11.0f, Color(1.0f, 0.8f, 0.3f));
        c.draw_line(Vec2(23, 24), Vec2(30, 20), Color(1, 0.95f, 0.75f), 2.0f);
    } else if (key == "oak") {
        c.draw_line(Vec2(28, 48), Vec2(28, 28), WOOD, 6.0f);
        c.draw_circle(Vec2(20, 24), 9.0f, GREEN);
        c.draw_circle(Vec2(36, 24), 9.0f, GREEN);
        c.draw_circle(Vec2(28, 16), 10.0f, Color(0.5f, 0.85f, 0.45f));
        c.draw_circle(Vec2(34, 14), 2.0f, acc);
    } else if (key == "enemy") {
        c.draw_circle(Vec2(28, 32), 13.0f, tint);
        c.draw_circle(Vec2(23, 28), 2.5f, Color(0.4f, 1.0f, 0.4f));
        c.draw_circle(Vec2(33, 28), 2.5f, Color(0.4f, 1.0f, 0.4f));
        c.draw_arc(Vec2(12, 22), 6.0f, -0.5f, 2.5f, 8, tint, 3.0f);
        c.draw_arc(Vec2(44, 22), 6.0f, 0.6f, 3.6f, 8, tint, 3.0f);
    }
}

}  // namespace game
