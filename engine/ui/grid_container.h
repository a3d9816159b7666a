#pragma once
// Children in rows of `columns`; each column is as wide as its widest child, each row as high as its
// highest. Columns (rows) holding a child that expands share the free width (height) equally.
#include "engine/ui/container.h"

namespace eng {

class GridContainer : public Container {
public:
    void set_columns(int c);
    int get_columns() const { return _columns; }
    void _get_type_chain(std::vector<std::string>& out) const override {
        out.push_back("GridContainer");
        Container::_get_type_chain(out);
    }
    Vec2 _get_minimum_size() const override;

protected:
    void _sort_children() override;

private:
    void _measure(std::vector<float>& col_w, std::vector<float>& row_h, std::vector<bool>& col_x,
                  std::vector<bool>& row_x) const;
    int _columns = 1;
};

}  // namespace eng
