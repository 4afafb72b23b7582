#include "province_quadtree.h"

#include "marrun_province_template.h"

#include <cfloat>

void CProvinceQuadTree::Build(float centerX, float centerY, float halfSize)
{
    m_Nodes.clear();
    m_Nodes.resize(kNodeCount);
    m_CenterX = centerX;
    m_CenterY = centerY;
    m_HalfSize = halfSize;
    BuildNode(0, 0, centerX - halfSize, centerY - halfSize, centerX + halfSize, centerY + halfSize, halfSize);
}

void CProvinceQuadTree::BuildNode(int32_t node, int32_t depth, float x0, float y0, float x1, float y1, float margin)
{
    SNode& target = m_Nodes[node];
    target.m_Min[0] = x0 - margin;
    target.m_Min[1] = FLT_MAX;
    target.m_Min[2] = y0 - margin;
    target.m_Max[0] = x1 + margin;
    target.m_Max[1] = -FLT_MAX;
    target.m_Max[2] = y1 + margin;
    if (depth >= kDepth - 1)
        return;
    const float midX = (x0 + x1) * 0.5f;
    const float midY = (y0 + y1) * 0.5f;
    const int32_t child = 4 * node + 1;
    BuildNode(child, depth + 1, x0, y0, midX, midY, margin * 0.5f);
    BuildNode(child + 1, depth + 1, midX, y0, x1, midY, margin * 0.5f);
    BuildNode(child + 2, depth + 1, x0, midY, midX, y1, margin * 0.5f);
    BuildNode(child + 3, depth + 1, midX, midY, x1, y1, margin * 0.5f);
}

void CProvinceQuadTree::Insert(int32_t province, const SBox3& box)
{
    if (m_Nodes.empty())
        return;
    const float extentX = box.m_Max[0] - box.m_Min[0];
    const float extentY = box.m_Max[2] - box.m_Min[2];
    const float c = (extentX > extentY ? extentX : extentY) * 0.5f;
    const float cx = (box.m_Min[0] + box.m_Max[0]) * 0.5f;
    const float cy = (box.m_Min[2] + box.m_Max[2]) * 0.5f;
    int32_t node = 0;
    float step = m_HalfSize * 0.5f;
    for (int32_t level = 1; level < kDepth; ++level)
    {
        const float g = c > step ? c : step;
        int32_t fit = -1;
        for (int32_t child = 4 * node + 1; child <= 4 * node + 4; ++child)
        {
            const SNode& candidate = m_Nodes[child];
            if (candidate.m_Min[0] + g <= cx && cx <= candidate.m_Max[0] - g && candidate.m_Min[2] + g <= cy &&
                cy <= candidate.m_Max[2] - g)
            {
                fit = child;
                break;
            }
        }
        if (fit < 0)
            break;
        node = fit;
        step *= 0.5f;
    }
    SNode& target = m_Nodes[node];
    target.m_Provinces.Add(province);
    bool changed = false;
    if (box.m_Min[1] < target.m_Min[1])
    {
        target.m_Min[1] = box.m_Min[1];
        changed = true;
    }
    if (box.m_Max[1] > target.m_Max[1])
    {
        target.m_Max[1] = box.m_Max[1];
        changed = true;
    }
    if (!changed)
        return;
    while (node > 0)
    {
        node = (node - 1) / 4;
        SNode& parent = m_Nodes[node];
        for (int32_t child = 4 * node + 1; child <= 4 * node + 4; ++child)
        {
            if (m_Nodes[child].m_Min[1] < parent.m_Min[1])
                parent.m_Min[1] = m_Nodes[child].m_Min[1];
            if (m_Nodes[child].m_Max[1] > parent.m_Max[1])
                parent.m_Max[1] = m_Nodes[child].m_Max[1];
        }
    }
}

CProvinceQuadTree::ECull CProvinceQuadTree::Test(const SNode& node, const float (&planes)[6][4]) const
{
    bool crossed = false;
    for (const auto& plane : planes)
    {
        float nearest = plane[3];
        float farthest = plane[3];
        for (int32_t axis = 0; axis < 3; ++axis)
        {
            const bool positive = plane[axis] >= 0.0f;
            nearest += plane[axis] * (positive ? node.m_Min[axis] : node.m_Max[axis]);
            farthest += plane[axis] * (positive ? node.m_Max[axis] : node.m_Min[axis]);
        }
        if (nearest > 0.0f)
            return ECull::Outside;
        if (farthest >= 0.0f)
            crossed = true;
    }
    return crossed ? ECull::Crossed : ECull::Inside;
}

void CProvinceQuadTree::AppendSubtree(int32_t node, CQelArray<int32_t>& provinces) const
{
    for (int32_t child = 4 * node + 1; child <= 4 * node + 4 && child < kNodeCount; ++child)
    {
        for (int32_t province : m_Nodes[child].m_Provinces)
            provinces.Add(province);
        AppendSubtree(child, provinces);
    }
}

void CProvinceQuadTree::Query(int32_t node, const float (&planes)[6][4], CQelArray<int32_t>& provinces) const
{
    while (true)
    {
        const ECull cull = Test(m_Nodes[node], planes);
        if (cull == ECull::Outside)
            return;
        for (int32_t province : m_Nodes[node].m_Provinces)
            provinces.Add(province);
        const int32_t first = 4 * node + 1;
        if (first >= kNodeCount)
            return;
        if (cull == ECull::Inside)
        {
            AppendSubtree(node, provinces);
            return;
        }
        Query(first, planes, provinces);
        Query(first + 1, planes, provinces);
        Query(first + 2, planes, provinces);
        node = first + 3;
    }
}

void CProvinceQuadTree::Collect(const float (&planes)[6][4], CQelArray<int32_t>& provinces) const
{
    if (m_Nodes.empty())
        return;
    Query(0, planes, provinces);
}
