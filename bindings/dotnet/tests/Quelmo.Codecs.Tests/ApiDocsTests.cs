using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Reflection;
using System.Xml.Linq;
using Quelmo.Codecs.Interop;
using Xunit;

namespace Quelmo.Codecs.Tests;

// Every public method of the binding (the raw layer aside, which is hidden
// from IntelliSense and documented by the header) says what each parameter
// is and what it returns.
public class ApiDocsTests
{
    private static string DocId(MethodBase m)
    {
        string Type(Type t) => t.IsByRef ? Type(t.GetElementType()!) + "@"
            : t.IsPointer ? Type(t.GetElementType()!) + "*"
            : t.IsGenericType ? $"{t.Namespace}.{t.Name[..t.Name.IndexOf('`')]}{{{string.Join(",", t.GetGenericArguments().Select(Type))}}}"
            : t.FullName!.Replace('+', '.');
        var parameters = m.GetParameters();
        string name = m is ConstructorInfo ? "#ctor" : m.Name;
        string args = parameters.Length == 0 ? "" : $"({string.Join(",", parameters.Select(p => Type(p.ParameterType)))})";
        return $"M:{m.DeclaringType!.FullName!.Replace('+', '.')}.{name}{args}";
    }

    [Fact]
    public void EveryPublicMethodDocumentsItsParametersAndResult()
    {
        Assembly assembly = typeof(QuelmoLibrary).Assembly;
        string xml = Path.ChangeExtension(assembly.Location, ".xml");
        var members = XDocument.Load(xml).Descendants("member").ToDictionary(e => (string)e.Attribute("name")!);
        var gaps = new List<string>();
        foreach (Type type in assembly.GetExportedTypes().Where(t => t != typeof(QuelmoNative) && !t.IsEnum))
        {
            var methods = type.GetMethods(BindingFlags.Public | BindingFlags.Instance | BindingFlags.Static | BindingFlags.DeclaredOnly)
                .Where(m => !m.IsSpecialName && m.GetBaseDefinition().DeclaringType == type && !IsRecordPlumbing(m))
                .Cast<MethodBase>()
                .Concat(type.GetConstructors().Where(c => !type.IsValueType || c.GetParameters().Length > 0));
            foreach (MethodBase m in methods)
            {
                string id = DocId(m);
                if (!members.TryGetValue(id, out XElement? doc))
                {
                    gaps.Add($"{id}: no documentation");
                    continue;
                }
                foreach (ParameterInfo p in m.GetParameters())
                {
                    if (!doc.Elements("param").Any(e => (string?)e.Attribute("name") == p.Name))
                    {
                        gaps.Add($"{id}: no <param name=\"{p.Name}\">");
                    }
                }
                if (m is MethodInfo mi && mi.ReturnType != typeof(void) && doc.Element("returns") == null)
                {
                    gaps.Add($"{id}: no <returns>");
                }
            }
        }
        Assert.True(gaps.Count == 0, string.Join("\n", gaps));
    }

    // Members the compiler writes for a record: their documentation is the record's.
    private static bool IsRecordPlumbing(MethodInfo m) =>
        m.Name is "Equals" or "GetHashCode" or "PrintMembers" or "<Clone>$" or "Deconstruct" or "op_Equality" or "op_Inequality"
        || (m.Name == "ToString" && m.DeclaringType!.GetMethod("<Clone>$") != null && m.DeclaringType != typeof(LibraryProbe))
        || (m.Name == "ToString" && m.DeclaringType!.IsValueType);
}
